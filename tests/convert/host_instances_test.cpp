/*
 * Checks the helpers a conversion run uses around host instances: the presence check that tries to
 * create one instance, the question asked when an instance is already running, opening each file
 * in its own hidden instance, and the prompt for a highlighted block. Each test uses an in-memory
 * host and scripted prompts, and checks both the return value and every box or instance left
 * behind.
 */
#include "convert/host_instances.h"

#include <gtest/gtest.h>

#include "host/memory/memory_host.h"
#include "support/scripted_prompts.h"

namespace {

using namespace host::memory;
using testing_support::ScriptedPrompts;

TEST(PresenceCheck, PassesSilentlyWhenAnInstanceCanBeCreated) {
    MemoryHost host;
    ScriptedPrompts prompts;
    EXPECT_TRUE(convert::PresenceCheck(host, prompts));
    EXPECT_TRUE(prompts.Shown().empty());
    // The check leaves its one trial instance in the host, hidden.
    ASSERT_EQ(host.Instances().size(), 1u);
    EXPECT_FALSE(host.Instances()[0]->WasShown());
}

TEST(PresenceCheck, TellsTheUserInFiveParagraphsWhenNoInstanceCanBeCreated) {
    MemoryHost host;
    host.SetCreateFails(true);
    ScriptedPrompts prompts;
    prompts.SetShortTitle("Quorvane");
    // When creation fails, the check returns false and shows one plain box titled with the short
    // title. Its paragraphs are separated by "\r\n\r\n".
    EXPECT_FALSE(convert::PresenceCheck(host, prompts));
    ASSERT_EQ(prompts.Shown().size(), 1u);
    const auto& box = prompts.Shown()[0];
    EXPECT_EQ(box.style, 0);
    EXPECT_EQ(box.title, "Quorvane");
    EXPECT_EQ(box.text,
              "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
              "1. Please make sure Excel is installed on this computer.\r\n\r\n"
              "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any "
              "interrupting window (such as an Excel file recovery window).\r\n\r\n"
              "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally "
              "without any interrupting messages.\r\n\r\n"
              "4. All versions of Excel are supported by this software except for the rare Excel Starter and "
              "Student editions.");
}

TEST(HostRunningCheck, AsksOnlyWhenAnInstanceIsRunningAndYesGoesOn) {
    const std::string question =
        "Excel may be open. It is recommended that you close Excel first.\r"
        "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
        "Would you like to proceed anyway?";
    MemoryHost host;
    ScriptedPrompts prompts;
    // True means abandon. With no running instance, the check returns false without asking. With
    // one running, Yes returns false and No returns true. The check never creates an instance
    // itself.
    EXPECT_FALSE(convert::HostRunningCheck(host, prompts));
    EXPECT_TRUE(prompts.Shown().empty());

    host.SetRunningInstance(true);
    prompts.QueueAnswer(dialogue::Answer::Yes);
    EXPECT_FALSE(convert::HostRunningCheck(host, prompts));
    prompts.QueueAnswer(dialogue::Answer::No);
    EXPECT_TRUE(convert::HostRunningCheck(host, prompts));
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[0].text, question);
    EXPECT_EQ(prompts.Shown()[0].style, dialogue::kYesNo);
    EXPECT_TRUE(host.Instances().empty());
}

TEST(OpenInNewInstance, OpensInAFreshHiddenInstanceAndQuitsItWhenOpeningFails) {
    MemoryHost host;
    MemoryBook book;
    book.Sheet("S");
    host.Store().Put("/a.xlsx", book);
    auto first = convert::OpenInNewInstance(host, "/a.xlsx");
    auto second = convert::OpenInNewInstance(host, "/a.xlsx");
    // Each call makes a new instance, even for the same path, with the one workbook open and the
    // instance hidden.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Workbooks().Count(), 1);
    EXPECT_FALSE(first->Visible());

    EXPECT_THROW(convert::OpenInNewInstance(host, "/missing.xlsx"), host::Failure);
    // Opening a missing file throws, but its instance was already created, which makes three, and
    // it is quit before the throw.
    ASSERT_EQ(host.Instances().size(), 3u);
    EXPECT_TRUE(host.Instances()[2]->HasQuit());
}

TEST(BlockPrompt, AsksWithTheFixedPromptAndCancelGivesNone) {
    MemoryHost host;
    MemoryBook book;
    book.Sheet("S");
    host.Store().Put("/a.xlsx", book);
    // The rectangle {2, 2, 4, 3} is row 2, column 2 to row 4, column 3, so the range is B2:C4.
    host.QueueInputBoxAnswer(Highlight("S", {2, 2, 4, 3}));
    host.QueueInputBoxAnswer({});
    host.QueueInputBoxAnswer([](host::Application&, const std::string&) -> std::optional<host::Range> {
        throw host::Failure(424, "Object required");
    });
    auto app = convert::OpenInNewInstance(host, "/a.xlsx");
    std::optional<host::Range> range = convert::BlockPrompt(*app);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Address(), "B2:C4");
    EXPECT_FALSE(convert::BlockPrompt(*app));
    // Both a cancelled prompt and one that throws a host::Failure give an empty optional, so
    // BlockPrompt lets neither escape.
    EXPECT_FALSE(convert::BlockPrompt(*app));
    EXPECT_EQ(host.InputBoxPrompts()[0], "Highlight a block of cells with mouse");
}

}  // namespace
