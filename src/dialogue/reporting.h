// Reporting procedures: the program's one way of dealing with unexpected failures in user commands,
// start-up and the folder walk. A reporting procedure runs its body as numbered statements
// (100, 102, ...); a failure in a statement, or in anything without a handler that the statement
// calls, shows the "Application Error" box with the procedure's context and the statement's
// number, and the procedure goes on with the next statement.
//
//   ReportingProcedure proc(prompts, kContextPushButton7);
//   proc.Line(100, [&] { list.Clear(); });
//   if (proc.Test(102, [&] { return list.Count() > 0; })) { ... }
//
// Procedures that must not report use the fixed policies below instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dialogue/prompts.h"
#include "host/contract/failure.h"

namespace dialogue {

// Context strings: "in " + project and build date + "." + module + "." + procedure + " ".
inline constexpr char kContextFormLoad[] = "in Quorvane2021/08/31.Form1.Form_Load ";
inline constexpr char kContextPushButton1[] = "in Quorvane2021/08/31.Form1.PushButton1_Click ";
inline constexpr char kContextPushButton2[] = "in Quorvane2021/08/31.Form1.PushButton2_Click ";
inline constexpr char kContextPushButton3[] = "in Quorvane2021/08/31.Form1.PushButton3_Click ";
inline constexpr char kContextPushButton4[] = "in Quorvane2021/08/31.Form1.PushButton4_Click ";
inline constexpr char kContextPushButton5[] = "in Quorvane2021/08/31.Form1.PushButton5_Click ";
inline constexpr char kContextPushButton7[] = "in Quorvane2021/08/31.Form1.PushButton7_Click ";
inline constexpr char kContextGetSubDirectories[] = "in Corrimand2021/08/31.AddFolder.GetSubDirectories2016 ";

inline constexpr char kApplicationErrorTitle[] = "Application Error";

// The support address at the end of the box; a build setting.
const std::string& SupportEmail();

// The text of the "Application Error" box.
std::string ApplicationErrorText(const std::string& description, const std::string& context, int32_t line);

// Any exception as a failure: host::Failure as it is, anything else with number 51.
host::Failure AsFailure(const std::exception& error);

class ReportingProcedure {
public:
    ReportingProcedure(Prompts& prompts, std::string context) : m_prompts(prompts), m_context(std::move(context)) {}

    // Runs one numbered statement. Answers false when it failed (and was reported).
    bool Line(int32_t number, const std::function<void()>& statement);
    // A numbered condition. A failure while testing it is reported and counts as true, so the
    // guarded statement runs.
    bool Test(int32_t number, const std::function<bool()>& condition);

    int32_t CurrentLine() const { return m_line; }
    int Reports() const { return m_reports; }
    // Shows the box for a failure caught by the caller, with the current line.
    void Report(const host::Failure& failure);

private:
    Prompts& m_prompts;
    std::string m_context;
    int32_t m_line = 0;
    int m_reports = 0;
};

// Fixed policies of procedures that never show the box.
// Runs fn and ignores any failure in it.
void IgnoringFailures(const std::function<void()>& fn);
// fn's answer, or false when it fails.
bool FalseOnFailure(const std::function<bool()>& fn);
// fn's answer, or none when it fails.
template <typename T>
std::optional<T> NoneOnFailure(const std::function<std::optional<T>()>& fn) {
    try {
        return fn();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace dialogue
