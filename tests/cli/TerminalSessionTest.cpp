#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/TerminalSession.hpp"
#include "tests/platform/ToolkitDemo.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

std::string readFile(const std::string& name) {
    std::ifstream in(std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TerminalSessionTest : public ToolkitFixture {
protected:
    std::string session(const std::string& script, bool interactive = false) {
        std::istringstream in(script);
        std::ostringstream out;
        EXPECT_EQ(TerminalSession::run(in, out, interactive), 0);
        return out.str();
    }
};

}  // namespace

TEST_F(TerminalSessionTest, AScriptedSessionPrintsTheExpectedScreens) {
    demo::App app;
    std::string script = readFile("DemoSession.script");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(session(script), readFile("DemoSession.expected"));
    EXPECT_EQ(app.list->tasks, (std::vector<std::string>{"Call mum", "Pay rent"}));
    EXPECT_EQ(app.tabs->selectedIndex(), 0) << "nothing runs after quit";
}

TEST_F(TerminalSessionTest, ATerminalGetsPromptsAndHelpWithoutEchoes) {
    demo::App app;
    std::string out = session("help\nwait 1\n", true);
    EXPECT_NE(out.find("Type help for the commands.\n> Commands:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  tap ROW | tap TITLE"), std::string::npos);
    EXPECT_EQ(out.find("> help"), std::string::npos) << "a terminal shows what was typed itself";
    EXPECT_EQ(out.substr(out.size() - 2), "> ");
}
