/*
 * Tests the error box text, title and style, and how ReportingProcedure runs numbered statements:
 * each exception thrown is reported once with that line, and the next statement still runs. Also
 * checks the policies that swallow a failure or turn it into false or none. ScriptedPrompts
 * records every box shown, so the tests read its texts back.
 */
#include "dialogue/reporting.h"

#include <gtest/gtest.h>

#include "support/scripted_prompts.h"

namespace {

using dialogue::ReportingProcedure;
using testing_support::ScriptedPrompts;

// No handler here: the push after the throw never runs, and the failure is reported against the
// caller's line (104 below).
void CalledWithoutHandler(std::vector<std::string>& trace) {
    trace.push_back("called");
    throw host::Failure(53, "File not found");
    trace.push_back("never");  // abandoned with the rest of the called procedure
}

TEST(ApplicationErrorBox, TextTitleAndStyle) {
    ScriptedPrompts prompts;
    ReportingProcedure proc(prompts, dialogue::kContextPushButton2);
    proc.Line(100, [] { throw host::Failure(6, "Overflow"); });
    ASSERT_EQ(prompts.Shown().size(), 1u);
    // The text is the description, CRLF, "in" with the context and line, two CRs, then the support
    // address.
    EXPECT_EQ(prompts.Shown()[0].text,
              "Overflow\r\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 100\r\r"
              "Please email screenshot of this message to " +
                  dialogue::SupportEmail());
    EXPECT_EQ(prompts.Shown()[0].title, "Application Error");
    EXPECT_EQ(prompts.Shown()[0].style, 48);
    EXPECT_FALSE(dialogue::SupportEmail().empty());
}

TEST(ApplicationErrorBox, EmptyDescriptionStillStartsWithTheLineBreak) {
    // With an empty description the text still opens with CRLF, so the context line comes second.
    EXPECT_EQ(dialogue::ApplicationErrorText("", dialogue::kContextFormLoad, 102).substr(0, 2), "\r\n");
    EXPECT_EQ(dialogue::ApplicationErrorText("", dialogue::kContextGetSubDirectories, 0),
              "\r\nin Corrimand2021/08/31.AddFolder.GetSubDirectories2016 at line 0\r\r"
              "Please email screenshot of this message to " +
                  dialogue::SupportEmail());
}

TEST(ReportingProcedure, ResumesAfterTheFailedStatementAndStaysArmed) {
    ScriptedPrompts prompts;
    ReportingProcedure proc(prompts, dialogue::kContextPushButton7);
    std::vector<std::string> trace;
    // Line answers false when its statement threw and true when it ran through; the procedure
    // stays armed, so the failure at 104 is reported too, making two reports.
    EXPECT_FALSE(proc.Line(100, [&] { throw host::Failure(5, "first"); }));
    EXPECT_TRUE(proc.Line(102, [&] { trace.push_back("102"); }));
    proc.Line(104, [&] { CalledWithoutHandler(trace); });
    proc.Line(106, [&] { trace.push_back("106"); });
    EXPECT_EQ(trace, (std::vector<std::string>{"102", "called", "106"}));
    auto texts = prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], dialogue::ApplicationErrorText("first", dialogue::kContextPushButton7, 100));
    EXPECT_EQ(texts[1], dialogue::ApplicationErrorText("File not found", dialogue::kContextPushButton7, 104));
    EXPECT_EQ(proc.Reports(), 2);
}

TEST(ReportingProcedure, FailureWhileTestingAConditionLetsTheGuardedStatementRun) {
    ScriptedPrompts prompts;
    ReportingProcedure proc(prompts, dialogue::kContextFormLoad);
    // A throwing condition answers true, so the statement it guards runs; CurrentLine then holds
    // the last line tested, 112.
    EXPECT_TRUE(proc.Test(110, []() -> bool { throw host::Failure(13, "Type mismatch"); }));
    EXPECT_FALSE(proc.Test(112, [] { return false; }));
    EXPECT_EQ(proc.CurrentLine(), 112);
    EXPECT_EQ(
        prompts.MessageTexts(),
        (std::vector<std::string>{dialogue::ApplicationErrorText("Type mismatch", dialogue::kContextFormLoad, 110)}));
}

TEST(ReportingProcedure, ReportsAnyException) {
    ScriptedPrompts prompts;
    ReportingProcedure proc(prompts, dialogue::kContextPushButton3);
    // An exception that is not a host::Failure is reported with "Internal error: " before its
    // message.
    proc.Line(100, [] { throw std::out_of_range("vector"); });
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text.rfind("Internal error: vector\r\n", 0), 0u);
}

TEST(FailurePolicies, IgnoreAnswerFalseAnswerNone) {
    bool after = false;
    // The failure is swallowed, so control reaches the next statement.
    dialogue::IgnoringFailures([&] { throw host::Failure(1, "x"); });
    after = true;
    EXPECT_TRUE(after);
    EXPECT_FALSE(dialogue::FalseOnFailure([]() -> bool { throw host::Failure(1, "x"); }));
    EXPECT_TRUE(dialogue::FalseOnFailure([] { return true; }));
    EXPECT_FALSE(dialogue::NoneOnFailure<int>([]() -> std::optional<int> { throw host::Failure(1, "x"); }));
    EXPECT_EQ(dialogue::NoneOnFailure<int>([]() -> std::optional<int> { return 3; }), 3);
}

}  // namespace
