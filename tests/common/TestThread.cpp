/*
 * Runs a std::function on a system thread and waits for it before closing the handle. The body
 * travels as a heap object from the constructor to Run, which deletes it; the handle moves between
 * objects by exchange with null, so one object at a time closes it.
 */
#include "TestThread.h"

#include <process.h>

#include <cstdint>

#include <memory>
#include <stdexcept>
#include <utility>

CTestThread::CTestThread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // _beginthreadex, not CreateThread: the body uses the C library.
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &CTestThread::Run, owned.get(), 0, nullptr);
    if (!handle) throw std::runtime_error("no thread could be started");
    // Given up only once the thread has started; on failure the unique_ptr still frees the body.
    owned.release();  // the thread deletes it
    m_hThread = reinterpret_cast<HANDLE>(handle);
}

CTestThread::~CTestThread() { Join(); }

CTestThread::CTestThread(CTestThread&& other) noexcept : m_hThread(std::exchange(other.m_hThread, nullptr)) {}

CTestThread& CTestThread::operator=(CTestThread&& other) noexcept {
    if (this != &other) {
        Join();
        m_hThread = std::exchange(other.m_hThread, nullptr);
    }
    return *this;
}

void CTestThread::Join() {
    if (!m_hThread) return;
    ::WaitForSingleObject(m_hThread, INFINITE);
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
}

unsigned __stdcall CTestThread::Run(void* body) noexcept {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return 0;
}
