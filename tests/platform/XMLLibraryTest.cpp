#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/XMLCharacters.hpp"
#include "platform/XMLLibrary.hpp"
#include "platform/XMLParser.hpp"
#include "tests/support/UncarriedCharacters.hpp"

namespace {

// Writes what the reader reports as one line: <name a=v>text</name>.
struct Transcript : platform::XMLParserDelegate {
    std::string seen;
    void parserDidStartElement(platform::XMLParser&, std::string_view name,
                               const platform::XMLAttributes& attributes) override {
        seen += "<" + std::string(name);
        for (std::size_t i = 0; i < attributes.size(); ++i)
            seen += " " + std::string(attributes.nameAt(i)) + "=" + attributes.valueAt(i);
        seen += ">";
    }
    void parserFoundCharacters(platform::XMLParser&, std::string_view text) override { seen += text; }
    void parserDidEndElement(platform::XMLParser&, std::string_view name) override {
        seen += "</" + std::string(name) + ">";
    }
};

}  // namespace

// The library loads once, on first use, and the reader parses through it.
TEST(XMLLibrary, LoadsOnFirstUseAndReads) {
    const platform::XMLLibrary* xml = platform::XMLLibrary::shared();
    ASSERT_NE(xml, nullptr) << platform::XMLLibrary::problem();
    EXPECT_EQ(platform::XMLLibrary::problem(), "");
    EXPECT_EQ(platform::XMLLibrary::shared(), xml);   // looked for once

    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    ASSERT_TRUE(parser.parse("<a k=\"1 &amp; 2\"><b>x</b></a>")) << parser.parserError().localizedDescription();
    EXPECT_EQ(transcript.seen, "<a k=1 & 2><b>x</b></a>");
    EXPECT_FALSE(parser.parse("<a><b></a>"));
    EXPECT_EQ(parser.parserError().domain(), platform::XMLParser::kErrorDomain);
}

// A library that cannot be loaded is named, with the system's reason.
TEST(XMLLibrary, MissingLibraryIsNamedWithTheReason) {
    const std::string problem = platform::XMLLibrary::problemLoading("libplinkora-no-such-xml.so.2");
    EXPECT_EQ(problem.rfind("the XML library libplinkora-no-such-xml.so.2 cannot be loaded (", 0), 0u) << problem;
    EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
    EXPECT_EQ(platform::XMLLibrary::problemLoading(platform::XMLLibrary::kFileName), "");
}

namespace {

// Tags every name at its start with a number of its own and checks what the
// reader hands back: a name's tag, or none, never another name's.
struct Tagger : platform::XMLParserDelegate {
    std::map<std::string, std::uint8_t, std::less<>> tags;
    int taggedStarts = 0;
    std::vector<std::string> wrong;
    void parserDidStartElement(platform::XMLParser& parser, std::string_view name,
                               const platform::XMLAttributes&) override {
        auto known = tags.find(name);
        if (known == tags.end())
            known = tags.emplace(std::string(name), static_cast<std::uint8_t>(1 + tags.size() % 255)).first;
        if (const std::uint8_t tag = parser.nameTag()) {
            ++taggedStarts;
            if (tag != known->second) wrong.push_back(std::string(name));
        }
        parser.setNameTag(known->second);
    }
};

}  // namespace

// A name's later starts in a parse read back the tag its delegate gave it;
// many names (more than the reader's slots) never read one another's, and a
// new parse starts with none.
TEST(XMLParser, NameTagsComeBackForTheirOwnNameWithinAParse) {
    platform::XMLParser parser;
    Tagger tagger;
    parser.setDelegate(&tagger);
    ASSERT_TRUE(parser.parse("<r><a/><bb/><a/><bb>x</bb></r>"));
    EXPECT_EQ(tagger.taggedStarts, 2);   // the second a and bb
    tagger.taggedStarts = 0;
    ASSERT_TRUE(parser.parse("<r><a/></r>"));
    EXPECT_EQ(tagger.taggedStarts, 0);

    std::string many = "<r>";
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 1500; ++i) many += "<n" + std::to_string(i * 7919 % 1500) + "/>";
    many += "</r>";
    tagger.tags.clear();
    tagger.taggedStarts = 0;
    ASSERT_TRUE(parser.parse(many));
    EXPECT_TRUE(tagger.wrong.empty()) << tagger.wrong.front();
    EXPECT_GT(tagger.taggedStarts, 0);   // names that kept their slot between rounds
}

// ---- characters XML 1.0 cannot carry ----------------------------------------------------

// Each character a text may hold that XML 1.0 cannot carry becomes its
// stand-in, wherever it stands in a longer text (the reader skips plain
// text eight bytes at a time); what XML carries is left as it is.
TEST(XMLCharacters, TextsGiveEachUncarriedCharacterAsItsStandIn) {
    using platform::xmlchars::carriable;
    for (const uncarried::Character& u : uncarried::all()) {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(carriable("a" + u.bytes + "b"), "a" + u.standIn + "b");
        for (std::size_t at = 0; at <= 17; ++at) {
            const std::string plain(17, 'x');
            EXPECT_EQ(carriable(plain.substr(0, at) + u.bytes + plain.substr(at)),
                      plain.substr(0, at) + u.standIn + plain.substr(at));
        }
    }
    const std::pair<std::string, std::string> cases[] = {
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"del\x7F c1\xC2\x85 nel", "del\x7F c1\xC2\x85 nel"},           // XML 1.0 carries both
        {"x\xFFy", "x\xEF\xBF\xBDy"},                                     // a byte that starts nothing
        {"ok\xC3", "ok\xEF\xBF\xBD"},                                     // a character cut off
        // ESC in two bytes, two lone halves, beyond U+10FFFF: no byte can
        // continue the one before it, each reads as a U+FFFD of its own.
        {"\xC0\x9B overlong", "\xEF\xBF\xBD\xEF\xBF\xBD overlong"},
        {"\xED\xB0\x80\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b", 3), "a\xE2\x90\x80" "b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(carriable(in), out) << in;
}

// A document holding such a character, raw or as a character reference,
// is read whole: the character reads as its stand-in, in texts and in
// attribute values alike, and the rest as written. Inside a CDATA section,
// a comment or a processing instruction "&#27;" is text and stays.
TEST(XMLParser, ACharacterXMLCannotCarryCostsOnlyThatCharacter) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    auto read = [&](const std::string& document) {
        transcript.seen.clear();
        EXPECT_TRUE(parser.parse(document)) << document << ": " << parser.parserError().localizedDescription();
        return transcript.seen;
    };
    for (const uncarried::Character& u : uncarried::all()) {
        SCOPED_TRACE(u.name);
        for (const bool reference : {false, true}) {
            const std::string written = reference ? uncarried::reference(u) : u.bytes;
            const std::string standIn = reference ? u.readAsReference() : u.readRawInReply();
            EXPECT_EQ(read("<r><t>a" + written + "b</t><t>Plain one</t></r>"),
                      "<r><t>a" + standIn + "b</t><t>Plain one</t></r>");
            EXPECT_EQ(read("<r k=\"a" + written + "b\" j=\"c\"/>"), "<r k=a" + standIn + "b j=c></r>");
        }
    }
    const std::pair<std::string, std::string> cases[] = {
        {"<t>&#x1b;&#x1B;&#0027;&#27;</t>", "<t>\xE2\x90\x9B\xE2\x90\x9B\xE2\x90\x9B\xE2\x90\x9B</t>"},
        {"<t>&#1114112;|&#x110000;|&#99999999999999999999;</t>", "<t>\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD</t>"},
        {"<t>&#9;&#10;&#65;&#x20AC;&#x10FFFF;</t>", "<t>\t\nA\xE2\x82\xAC\xF4\x8F\xBF\xBF</t>"},
        {"<t>&amp;#27; &#38;#27;</t>", "<t>&#27; &#27;</t>"},
        {"<t><![CDATA[&#27; \x1B]]>&#27;</t>", "<t>&#27; \xE2\x90\x9B\xE2\x90\x9B</t>"},
        {"<t><!-- &#27; \x1B -->b<?pi &#27;?>c</t>", "<t>bc</t>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<t>\x01</t>", "<t>\xE2\x90\x81</t>"},
        // Another encoding, declared: read as it is.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>", "<t>caf\xC3\xA9</t>"},
    };
    for (const auto& [document, seen] : cases) EXPECT_EQ(read(document), seen);
    // A reference that is no reference is still an error of the document.
    for (const char* broken : {"<t>&#;</t>", "<t>&#x;</t>", "<t>&#12a;</t>", "<t>&#27</t>"})
        EXPECT_FALSE(parser.parse(broken)) << broken;
}

// A text holding bytes that make no UTF-8 character (another client's
// Latin-1 or windows-1252, a stray byte, a character cut short) reads each
// of them as its letter, wherever the text stands and whatever markup
// follows it: the end tag, the next element and the rest of the text read
// as written.
TEST(XMLParser, BytesThatMakeNoCharacterReadAsTheirLetters) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (const uncarried::IllFormedText& text : uncarried::illFormedTexts()) {
        SCOPED_TRACE(text.name);
        for (std::size_t pad = 0; pad <= 33; ++pad) {
            const std::string padding(pad, 'p');
            transcript.seen.clear();
            ASSERT_TRUE(parser.parse(declaration + "<r><t>" + padding + text.bytes + "</t><t>Plain one</t><u k=\"" +
                                     text.bytes + "\"/></r>"))
                << parser.parserError().localizedDescription();
            EXPECT_EQ(transcript.seen,
                      "<r><t>" + padding + text.reads + "</t><t>Plain one</t><u k=" + text.reads + "></u></r>");
        }
    }
}

// A document in an encoding it declares (or shows by its first bytes) is
// read in that encoding, character references included; one in an
// encoding not known is refused whole with the reason, as is a name that
// is no encoding's.
TEST(XMLParser, ADocumentInAnotherEncodingIsReadInIt) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    auto utf16 = [](const std::string& ascii, bool bigEndian, bool mark) {
        std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii) {
            const std::string unit = bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
            out += unit;
        }
        return out;
    };
    const std::string esc = "\xE2\x90\x9B";   // ESC's picture
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9&#27;</t>", "<t>caf\xC3\xA9" + esc + "</t>"},
        {"<?xml version='1.0' encoding='latin1'?><t a=\"\xE9&#x1B;\">\xFF\x1B</t>",
         "<t a=\xC3\xA9" + esc + ">\xC3\xBF" + esc + "</t>"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x80 &#xFFFF;</t>", "<t>\xE2\x82\xAC \xEF\xBF\xBD</t>"},
        {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>a&#27;b</t>", false, true), "<t>a" + esc + "b</t>"},
        {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>a&#27;b</t>", true, true), "<t>a" + esc + "b</t>"},
        {utf16("<?xml version=\"1.0\"?><t>a&#27;b</t>", true, false), "<t>a" + esc + "b</t>"},
        {utf16("<?xml version=\"1.0\"?><t>a&#27;b</t>", false, false), "<t>a" + esc + "b</t>"},
    };
    for (const auto& [document, seen] : cases) {
        transcript.seen.clear();
        EXPECT_TRUE(parser.parse(document)) << document << ": " << parser.parserError().localizedDescription();
        EXPECT_EQ(transcript.seen, seen) << document;
    }
    for (const std::string name : {"x-no-such-encoding", "../../etc/passwd", "", "1252"}) {
        transcript.seen.clear();
        EXPECT_FALSE(parser.parse("<?xml version=\"1.0\" encoding=\"" + name + "\"?><t>a</t>")) << name;
        EXPECT_EQ(parser.parserError().code(), platform::XMLParser::kErrorEncoding) << name;
        EXPECT_EQ(transcript.seen, "") << name;
    }
    EXPECT_NE(parser.parserError().localizedDescription().find("encoding"), std::string::npos);
    // Says UTF-16 in bytes of 8 bits: not in the encoding it names, refused by the XML library.
    EXPECT_FALSE(parser.parse("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>caf\xC3\xA9</t>"));
    EXPECT_NE(parser.parserError().localizedDescription().find("UTF-16"), std::string::npos)
        << parser.parserError().localizedDescription();
    parser.parse("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><t>a</t>");
    EXPECT_NE(parser.parserError().localizedDescription().find("\"x-no-such-encoding\""), std::string::npos)
        << parser.parserError().localizedDescription();
}

// References to characters XML cannot carry after and between CDATA
// sections, comments and processing instructions become stand-ins; inside
// them they are text, however many come before.
TEST(XMLParser, ReferencesAroundLiteralSections) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    const std::string esc = "\xE2\x90\x9B";
    const std::pair<std::string, std::string> cases[] = {
        {"<t><!---->&#27;<?p?>&#27;<![CDATA[]]>&#27;</t>", "<t>" + esc + esc + esc + "</t>"},
        {"<t><![CDATA[<!-- &#27;]]>&#27;<!-- <![CDATA[ &#27; -->&#27;</t>", "<t><!-- &#27;" + esc + esc + "</t>"},
        {"<t>&#27;<![CDATA[&#27;]]>&#27;<![CDATA[&#27;]]>&#27;</t>", "<t>" + esc + "&#27;" + esc + "&#27;" + esc + "</t>"},
        {"<t a=\"&#27;\"><?p &#27; ?>&#27;</t>", "<t a=" + esc + ">" + esc + "</t>"},
    };
    for (const auto& [document, seen] : cases) {
        transcript.seen.clear();
        EXPECT_TRUE(parser.parse(document)) << document << ": " << parser.parserError().localizedDescription();
        EXPECT_EQ(transcript.seen, seen) << document;
    }
}

// ---- text outside the root element ------------------------------------------------------

// Text that stands outside the root element (a stray byte after its end tag,
// words between the XML declaration and the root, a line feed, a notice, a
// byte-order mark and a line feed, spaces, tabs and CRLF that a server
// script printed before the declaration, and before it markup too: PHP's
// HTML warning, a notice holding "<", a whole web page) is left out and
// said where it stood (white space alone before the declaration as it is);
// the root is read whole, and a declared encoding means what it did (a
// Latin-1 reply after a notice or a warning reads its "é" as "é"). A
// byte-order mark at the very start is the document's own and no text.
// Markup after the declaration (a second element, a CDATA section, a
// document type declaration), text before a root with no XML declaration
// (an answer that is no XML: a page of text, a web page, a warning and then
// a root), an empty or cut answer and text with no root after it still
// fail the parse.
TEST(XMLParser, TextOutsideTheRootIsLeftOutAndSaid) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string tasks = "<tasks num=\"2\"><task><title>One</title></task><task><title>Two</title></task></tasks>";
    const std::string read = "<tasks num=2><task><title>One</title></task><task><title>Two</title></task></tasks>";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string notice = "Notice: Undefined index: tz in /srv/api.php on line 12";
    // PHP's warning where html_errors is on (its default outside the command line), as it is said: trimmed.
    const std::string warned = "<br />\n<b>Warning</b>:  x in <b>/srv/api.php</b> on line <b>3</b><br />";
    const std::string warning = warned + "\n";
    const std::string page = "<!DOCTYPE html>\n<html><head><title>Error</title></head>\n<body><p>Bad<br>Gateway\n"
                             "<!-- <?xml version=\"1.0\"?> --></body></html>";
    const std::string after = "after the root", before = "before the root", first = "before the declaration";
    using LeftOut = std::vector<std::pair<std::string, std::string>>;   // (where, text)
    struct Case {
        const char* name;
        std::string document;
        LeftOut leftOut;
        std::string reads = {};   // "": the two tasks
    };
    const Case leftOutCases[] = {
        {"a Latin-1 byte after the end tag", declaration + tasks + "\xE9", {{after, "\u00E9"}}},
        {"after the end tag and a line end", declaration + tasks + "\n\xE9\n", {{after, "\u00E9"}}},
        {"stray text after the end tag", declaration + tasks + "\nPHP Notice: undefined index\n",
         {{after, "PHP Notice: undefined index"}}},
        {"text between comments after the root", declaration + tasks + "<!-- a -->x<?pi?> y <!-- b -->",
         {{after, "x"}, {after, "y"}}},
        {"a control after the root, as its picture", declaration + tasks + "\x1B", {{after, "\xE2\x90\x9B"}}},
        {"a reference to a control after the root, as its picture", declaration + tasks + "&#27;",
         {{after, "\xE2\x90\x9B"}}},
        {"without a declaration, after the root", tasks + "\xE9", {{after, "\u00E9"}}},
        {"a byte between the declaration and the root", declaration + "\xE9" + tasks, {{before, "\u00E9"}}},
        {"text and a comment before the root", declaration + "Warning: x\n<!-- c -->\xFC\n" + tasks,
         {{before, "Warning: x"}, {before, "\u00FC"}}},
        {"before and after", declaration + "\xE9" + tasks + "\xE9", {{before, "\u00E9"}, {after, "\u00E9"}}},
        {"nothing outside", declaration + tasks + "\n<!-- fine -->\n", {}},
        {"a line feed before the declaration", "\n" + declaration + tasks, {{first, "\n"}}},
        {"a notice and a line feed before it", notice + "\n" + declaration + tasks, {{first, notice}}},
        {"a byte-order mark and a line feed before it", bom + "\n" + declaration + tasks, {{first, "\n"}}},
        {"spaces, tabs and CRLF before it", " \t \r\n" + declaration + tasks, {{first, " \t \r\n"}}},
        {"two notices over three lines before it", "\r\n" + notice + "\r\nWarning: x\n\n" + declaration + tasks,
         {{first, notice + "\r\nWarning: x"}}},
        {"a Latin-1 byte in the notice", "Notice: caf\xE9\n" + declaration + tasks, {{first, "Notice: caf\u00E9"}}},
        {"before the declaration, before the root and after it", notice + "\n" + declaration + "x\n" + tasks + "y",
         {{first, notice}, {before, "x"}, {after, "y"}}},
        {"a notice, then a reply in Latin-1",
         notice + "\n<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r><t>caf\xE9</t></r>", {{first, notice}},
         "<r><t>caf\u00E9</t></r>"},
        {"a byte-order mark at the start", bom + declaration + tasks, {}},
        {"PHP's HTML warning before it", warning + declaration + tasks, {{first, warned}}},
        {"a notice holding \"<\" before it", "Notice: a < b\n" + declaration + tasks, {{first, "Notice: a < b"}}},
        {"a byte-order mark and the warning before it", bom + warning + declaration + tasks, {{first, warned}}},
        {"two warnings, a comment and an instruction before it",
         warning + "<!-- c --><?php ?>" + warning + declaration + tasks,
         {{first, warned + "\n<!-- c --><?php ?>" + warned}}},
        {"a web page before it", page + "\n" + declaration + tasks, {{first, page}}},
        {"a web page that shows a declaration before it",
         "<html><body><pre><?xml version=\"1.0\"?>\n<r/></pre></body></html>\n" + declaration + tasks,
         {{first, "<html><body><pre><?xml version=\"1.0\"?>\n<r/></pre></body></html>"}}},
        {"the warning, then a declaration over lines in single quotes",
         warning + "<?xml\n\tversion='1.0'\n\tencoding='UTF-8'\n\tstandalone='yes' ?>\n" + tasks, {{first, warned}}},
        {"the warning before the declaration, text before the root and after it",
         warning + declaration + "x\n" + tasks + "y", {{first, warned}, {before, "x"}, {after, "y"}}},
        {"the warning, then a reply in Latin-1",
         warning + "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r><t>caf\xE9</t></r>", {{first, warned}},
         "<r><t>caf\u00E9</t></r>"},
        {"no declaration", tasks, {}},
    };
    for (const Case& c : leftOutCases) {
        SCOPED_TRACE(c.name);
        transcript.seen.clear();
        ASSERT_TRUE(parser.parse(c.document)) << parser.parserError().localizedDescription();
        EXPECT_EQ(transcript.seen, c.reads.empty() ? read : c.reads);
        LeftOut leftOut;
        for (const auto& l : parser.leftOut())
            leftOut.emplace_back(l.afterRoot ? after : l.beforeDeclaration ? first : before, l.text);
        EXPECT_EQ(leftOut, c.leftOut);
    }
    // Far into a long document (fed in pieces), the root's end is found all the same.
    std::string many = declaration + "<tasks>";
    while (many.size() < 3 * platform::XMLParser::kChunkSize) many += "<task><title>T\xE9</title></task>";
    many += "</tasks>\xE9";
    ASSERT_TRUE(parser.parse(many)) << parser.parserError().localizedDescription();
    ASSERT_EQ(parser.leftOut().size(), 1u);
    EXPECT_EQ(parser.leftOut()[0].text, "\u00E9");

    const std::pair<const char*, std::string> refused[] = {
        {"a second element after the root", declaration + tasks + "<task/>"},
        {"text, then an element after the root", declaration + tasks + "\xE9<task/>"},
        {"a CDATA section after the root", declaration + tasks + "<![CDATA[x]]>"},
        {"a comment after the root that never closes", declaration + tasks + "\xE9<!-- x"},
        {"text before a root with no declaration", "\xE9" + tasks},
        {"a page of text", "Service Unavailable"},
        {"a declaration and text, no root", declaration + "Service Unavailable\xE9"},
        {"a web page", "<!DOCTYPE html>\n<html><body><p>Bad Gateway<br></body></html>"},
        {"a web page after a declaration and text", declaration + "x\n<!DOCTYPE html><html></html>"},
        {"empty", ""},
        {"a declaration alone", declaration},
        {"cut short", (declaration + tasks).substr(0, 60)},
        {"cut short, then text", (declaration + tasks).substr(0, 60) + "\xE9"},
        {"an end tag before the root", declaration + "x</a>" + tasks},
        {"the warning, then a root with no declaration", warning + tasks},
        {"the warning, then \"<?xml\" with no version", warning + "<?xml encoding=\"UTF-8\"?>\n" + tasks},
        {"the warning, then an instruction named xml-something", warning + "<?xmlx version=\"1.0\"?>\n" + tasks},
        {"the warning, then a declaration alone", warning + declaration},
        {"the warning, then a reply cut short", warning + (declaration + tasks).substr(0, 60)},
        {"the warning, then a declaration and a web page", warning + declaration + page},
        {"a web page that shows a declaration, and no reply after it",
         "<html><body><pre><?xml version=\"1.0\"?></pre></body></html>\n"},
        {"a declaration in a comment that never closes", "<!-- " + declaration + tasks},
        {"a declaration inside the root", "<tasks>" + declaration + "<task/></tasks>"},
        {"the warning, then a reply in UTF-16", warning + std::string("\xFF\xFE<\0?\0x\0m\0l\0 \0v\0", 16)},
        {"a web page after a line feed", "\n<!DOCTYPE html>\n<html><body><p>Bad Gateway<br></body></html>"},
        {"a line feed alone", "\n"},
        {"a notice, then a declaration alone", notice + "\n" + declaration},
        {"a notice, then a reply cut short", notice + "\n" + (declaration + tasks).substr(0, 60)},
        {"a notice, then a stylesheet instruction and no declaration", notice + "\n<?xml-stylesheet href=\"a\"?>" + tasks},
    };
    for (const auto& [name, document] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parser.parse(document));
        EXPECT_TRUE(parser.leftOut().empty());
    }
}

// A reply is read from a declaration that comes after other text only where
// that declaration can be no part of a document: a "<?xml version=...?>"
// in a CDATA section, a comment or a processing instruction of a reply
// (with a declaration at its start, after a byte-order mark, or with none)
// is content, and the reply is read whole, nothing left out. A warning
// before a reply that is a long web page (longer than one of the pieces
// the reader is fed) is left out whole.
TEST(XMLParser, ADeclarationInAReplysContentNeverCutsIt) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string shown = "<?xml version=\"1.0\"?>";
    const std::string content = "<r><t><![CDATA[" + shown + "<x/>]]></t><!-- " + shown + " --><?pi " + shown +
                                "<u>&lt;?xml version=\"1.0\"?&gt;</u></r>";
    const std::string read = "<r><t>" + shown + "<x/></t><u>" + shown + "</u></r>";
    const std::pair<const char*, std::string> whole[] = {
        {"after a declaration", declaration + content},
        {"after a byte-order mark and a declaration", "\xEF\xBB\xBF" + declaration + content},
        {"with no declaration", content},
        {"with no declaration, after a byte-order mark", "\xEF\xBB\xBF" + content},
        {"with no declaration, after a comment", "<!-- c -->\n" + content},
    };
    for (const auto& [name, document] : whole) {
        SCOPED_TRACE(name);
        transcript.seen.clear();
        ASSERT_TRUE(parser.parse(document)) << parser.parserError().localizedDescription();
        EXPECT_EQ(transcript.seen, read);
        EXPECT_TRUE(parser.leftOut().empty());
    }

    std::string page = "<html><body>\n";
    while (page.size() < 2 * platform::XMLParser::kChunkSize) page += "<p>Warning: x in <b>/srv/api.php</b><br></p>\n";
    page += "</body></html>";
    transcript.seen.clear();
    ASSERT_TRUE(parser.parse(page + "\n" + declaration + content)) << parser.parserError().localizedDescription();
    EXPECT_EQ(transcript.seen, read);
    ASSERT_EQ(parser.leftOut().size(), 1u);
    EXPECT_TRUE(parser.leftOut()[0].beforeDeclaration);
    EXPECT_EQ(parser.leftOut()[0].text, page);
}

// Another client's character beyond U+FFFF written as its two surrogates'
// bytes reads as that character, in a text and in an attribute; a lone
// surrogate still reads as its bytes' letters.
TEST(XMLParser, ACharacterWrittenAsTwoSurrogatesReadsAsThatCharacter) {
    platform::XMLParser parser;
    Transcript transcript;
    parser.setDelegate(&transcript);
    const std::string pair = "\xED\xA0\xBD\xED\xB8\x80", lone = "\xED\xB8\x80";
    ASSERT_TRUE(parser.parse("<?xml version=\"1.0\"?>\n<r><t>x" + pair + "y" + lone + "</t><u k=\"" + pair + "\"/></r>"))
        << parser.parserError().localizedDescription();
    EXPECT_EQ(transcript.seen, "<r><t>x\U0001F600y\u00ED\u00B8\u20AC</t><u k=\U0001F600></u></r>");
}
