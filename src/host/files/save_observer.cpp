#include "host/files/save_observer.h"

namespace host {

namespace {

// Per thread: a batch saves several files at once, each in a thread of its own.
thread_local SaveObserver* t_observer = nullptr;

}  // namespace

SaveObserverScope::SaveObserverScope(SaveObserver* observer) : m_previous(t_observer) {
    t_observer = observer;
}

SaveObserverScope::~SaveObserverScope() {
    t_observer = m_previous;
}

SaveObserver* CurrentSaveObserver() {
    return t_observer;
}

void SaveComing(const OpenedFile& opened) {
    if (t_observer) {
        t_observer->WillWrite(opened);
    }
}

}  // namespace host
