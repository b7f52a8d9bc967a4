// The one error of the readers of files: the file is not sound. what() is a short reason in plain
// words ("the allocation table loops"), for the refusal that names the file (refusal::Damaged).
// The readers' own kinds of damage derive from it where a handler tells them apart.
//
// Damage is no std::runtime_error, as Failure is: a handler of damage never catches a Failure (a
// refusal already made, a read error of the disk) thrown inside a reader, whatever the order of
// its catch clauses, and a handler of Failure never takes damage for one.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace host {

class Damage : public std::exception {
public:
    // What is damaged: content that is no well-formed XML, or anything else.
    enum class Kind { Content, Xml };

    explicit Damage(const std::string& reason, Kind kind = Kind::Content) : m_reason(reason), m_kind(kind) {}

    const char* what() const noexcept override { return m_reason.what(); }
    Kind Of() const { return m_kind; }

private:
    std::runtime_error m_reason;  // its copies share the text and never throw
    Kind m_kind;
};

}  // namespace host
