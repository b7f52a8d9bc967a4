// Lets the caller of a save see the workbook it replaces: while an observer is in scope on a
// thread, every in-place save on that thread calls it once the new file is complete and flushed
// (still unnamed where the file system allows, so that a process killed meanwhile leaves nothing
// behind), before it is renamed over the old one; and again when the rename is done or failed. The
// run history keeps the old file this way, before it loses its name.
#pragma once

#include <string>

#include "host/files/opened_file.h"

namespace host {

class SaveObserver {
public:
    virtual ~SaveObserver() = default;
    // The new file is about to be written in place of opened: the observer may start reading the
    // old one meanwhile (with pread: the save reads it too). Must not throw.
    virtual void WillWrite(const OpenedFile& /*opened*/) {}
    // The new file is complete and about to be flushed: the observer may start reading it
    // (newFile may be open for writing only) while the flush goes on. Must not throw.
    virtual void Written(const OpenedFile& /*opened*/, int /*newFile*/) {}
    // opened: the file about to be replaced, still open; newFile: the complete new file, open for
    // writing (read it with pread). Must not throw: what the observer cannot do never stops the save.
    virtual void BeforeReplace(const OpenedFile& opened, const std::string& target, int newFile) = 0;
    virtual void AfterReplace(bool replaced) = 0;
};

// Tells the observer (may be null), when it goes out of scope, whether the rename was made.
struct ReplaceNotice {
    SaveObserver* observer;
    bool replaced = false;
    ~ReplaceNotice() {
        if (observer) {
            observer->AfterReplace(replaced);
        }
    }
};

// Puts an observer in place on this thread for its lifetime (null: none).
class SaveObserverScope {
public:
    explicit SaveObserverScope(SaveObserver* observer);
    ~SaveObserverScope();
    SaveObserverScope(const SaveObserverScope&) = delete;
    SaveObserverScope& operator=(const SaveObserverScope&) = delete;

private:
    SaveObserver* m_previous;
};

// The observer in scope on this thread, or null.
SaveObserver* CurrentSaveObserver();

// A host that has changes to save in place says so before it builds the new file: the observer
// in scope, if any, gets WillWrite(opened) then, while there is still work on one core to overlap.
void SaveComing(const OpenedFile& opened);

}  // namespace host
