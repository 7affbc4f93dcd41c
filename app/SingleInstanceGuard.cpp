#include "app/SingleInstanceGuard.h"

CSingleInstanceGuard::CSingleInstanceGuard(const char* name)
    : m_dwLastError(0), m_semaphore(::CreateSemaphoreA(nullptr, 1, 1, name)) {
    // Nothing may run between the creation and this read.
    m_dwLastError = ::GetLastError();
}

CSingleInstanceGuard::~CSingleInstanceGuard() = default;

bool CSingleInstanceGuard::AlreadyExists() const { return m_dwLastError == ERROR_ALREADY_EXISTS; }

void CSingleInstanceGuard::Close() { m_semaphore.Close(); }
