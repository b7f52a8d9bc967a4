// What every workbook read from a file shares behind the host interface: its worksheets in tab
// order, the active one, and Save and SaveCopyAs as one Write, to the file itself or to a copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/contract/host.h"
#include "host/files/edit_conflict.h"
#include "host/files/refusal.h"

namespace host {

template <typename Sheet>
class FileWorkbook : public Workbook {
public:
    std::vector<std::shared_ptr<host::Worksheet>> Worksheets() override { return {m_sheets.begin(), m_sheets.end()}; }
    std::shared_ptr<host::Worksheet> ActiveSheet() override { return m_active; }
    void Save() override { Checked({}); }
    void SaveCopyAs(const std::string& path) override {
        if (path.empty()) {
            throw refusal::SaveFailed(path, "no file name was given");
        }
        Checked(path);
    }

private:
    // Edits that contradict each other are refused before a byte is written, never saved as a
    // torn part.
    void Checked(const std::string& copy) {
        try {
            Write(copy);
        } catch (const EditConflict& conflict) {
            throw refusal::SaveFailed(FullName(), std::string("its changes contradict each other, a fault of this "
                                                              "program: ") +
                                                      conflict.what());
        }
    }

protected:
    // Writes the changes to the workbook's own file (copy empty) or to a copy.
    virtual void Write(const std::string& copy) = 0;

    std::vector<std::shared_ptr<Sheet>> m_sheets;  // worksheets, in tab order
    std::shared_ptr<Sheet> m_active;               // null when the active sheet is no worksheet
};

}  // namespace host
