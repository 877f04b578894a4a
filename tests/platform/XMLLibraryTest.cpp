#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/XMLLibrary.hpp"
#include "platform/XMLParser.hpp"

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
