// The event-driven XML reader: events in order, references decoded, and
// documents refused (not well-formed, or declaring a document type).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/PZXMLParser.hpp"

namespace {

// Turns each callback into a string, so that a whole parse can be compared as one list in order.
class Recorder : public PZXMLParserDelegate {
public:
    void parserDidStartElement(PZXMLParser&, std::string_view name, const Attributes& attributes) override {
        std::string event = "<";
        event += name;
        for (std::size_t i = 0; i < attributes.size(); ++i)
            event.append(" ").append(attributes.nameAt(i)).append("=").append(attributes.valueAt(i));
        events.push_back(event + ">");
    }
    void parserFoundCharacters(PZXMLParser&, std::string_view text) override {
        // Joins text that arrives in consecutive callbacks, since a parser may split it at
        // references or CDATA sections. The expected events then don't depend on where it was cut.
        if (!events.empty() && events.back().rfind("text:", 0) == 0) events.back() += text;
        else events.push_back(std::string("text:").append(text));
    }
    void parserDidEndElement(PZXMLParser&, std::string_view name) override {
        events.push_back("</" + std::string(name) + ">");
    }
    std::vector<std::string> events;
};

TEST(PZXMLParser, EventsWithReferencesDecoded) {
    Recorder recorder;
    // References are decoded exactly once: "&amp;#38;" becomes the text "&#38;" and not "&".
    // Inside CDATA nothing is decoded, so "&amp;" stays as written and joins the text before it.
    PZXMLParser parser(
        "<?xml version=\"1.0\"?><a n=\"x &amp; y &#38; z &amp;#38; &lt;&#65;\"><ns:b>1 &amp; 2 &lt; 3<![CDATA[&amp;]]>"
        "</ns:b></a>");
    parser.setDelegate(&recorder);
    ASSERT_TRUE(parser.parse());
    EXPECT_FALSE(parser.parserError());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"<a n=x & y & z &#38; <A>", "<ns:b>", "text:1 & 2 < 3&amp;",
                                                         "</ns:b>", "</a>"}));
}

TEST(PZXMLParser, RefusedDocuments) {
    // Covers a wrong end tag, an undefined entity, empty input, and document types with an
    // internal subset or an external file.
    for (const char* text : {"<a><b></a>", "<a>&undefined;</a>", "", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
                             "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"}) {
        Recorder recorder;
        PZXMLParser parser(text);
        parser.setDelegate(&recorder);
        EXPECT_FALSE(parser.parse()) << text;
        EXPECT_EQ(parser.parserError().domain(), PZXMLParser::kErrorDomain) << text;
        EXPECT_FALSE(parser.parserError().localizedDescription().empty()) << text;
    }
    // A document type ends the parse before any element is reported.
    Recorder recorder;
    // The error code tells a refused document type from text that is not well-formed, as both
    // share one error domain.
    PZXMLParser doctype("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
    doctype.setDelegate(&recorder);
    EXPECT_FALSE(doctype.parse());
    EXPECT_EQ(doctype.parserError().code(), PZXMLParser::kErrorDocumentType);
    EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
