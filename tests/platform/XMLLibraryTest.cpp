#include <gtest/gtest.h>

#include <string>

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
