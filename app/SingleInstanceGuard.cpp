#include "app/SingleInstanceGuard.h"

CSingleInstanceGuard::CSingleInstanceGuard(const char* name)
    : m_dwLastError(0), m_hSemaphore(nullptr) {
    m_hSemaphore = ::CreateSemaphoreA(nullptr, 1, 1, name);
    m_dwLastError = ::GetLastError();
}

CSingleInstanceGuard::~CSingleInstanceGuard() {
    Close();
}

bool CSingleInstanceGuard::AlreadyExists() const {
    return m_dwLastError == ERROR_ALREADY_EXISTS;
}

void CSingleInstanceGuard::Close() {
    if (m_hSemaphore) {
        ::CloseHandle(m_hSemaphore);
        m_hSemaphore = nullptr;
    }
}
