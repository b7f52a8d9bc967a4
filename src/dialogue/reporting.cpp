#include "dialogue/reporting.h"

#ifndef QUORVANE_SUPPORT_EMAIL
#define QUORVANE_SUPPORT_EMAIL "support@brindlecote.example"
#endif

namespace dialogue {

const std::string& SupportEmail() {
    static const std::string email = QUORVANE_SUPPORT_EMAIL;
    return email;
}

std::string ApplicationErrorText(const std::string& description, const std::string& context, int32_t line) {
    return description + "\r\n" + context + "at line " + std::to_string(line) + "\r\r" +
           "Please email screenshot of this message to " + SupportEmail();
}

host::Failure AsFailure(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const host::Failure*>(&error)) {
        return *failure;
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return host::Failure(host::errors::kOutOfMemory, "Out of memory");
    }
    return host::Failure(host::errors::kInternalError, std::string("Internal error: ") + error.what());
}

void ReportingProcedure::Report(const host::Failure& failure) {
    ++m_reports;
    m_prompts.MessageBox(ApplicationErrorText(failure.Description(), m_context, m_line), kOkOnly | kExclamation,
                         kApplicationErrorTitle);
}

bool ReportingProcedure::Line(int32_t number, const std::function<void()>& statement) {
    m_line = number;
    try {
        statement();
        return true;
    } catch (const std::exception& error) {
        Report(AsFailure(error));
        return false;
    }
}

bool ReportingProcedure::Test(int32_t number, const std::function<bool()>& condition) {
    m_line = number;
    try {
        return condition();
    } catch (const std::exception& error) {
        Report(AsFailure(error));
        return true;
    }
}

void IgnoringFailures(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception&) {
    }
}

bool FalseOnFailure(const std::function<bool()>& fn) {
    try {
        return fn();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace dialogue
