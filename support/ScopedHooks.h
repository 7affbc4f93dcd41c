// A layer's test hooks (its struct of overrides, such as InstallTestHooks or ToolkitTestHooks)
// changed for one scope: a test sets the members it needs through this, and whatever it set is
// undone when the scope ends, however the test ends.
#pragma once

template <class Hooks>
class CScopedHooks {
public:
    explicit CScopedHooks(Hooks& hooks) : m_rHooks(hooks), m_saved(hooks) {}
    ~CScopedHooks() { m_rHooks = m_saved; }
    CScopedHooks(const CScopedHooks&) = delete;
    CScopedHooks& operator=(const CScopedHooks&) = delete;

    Hooks* operator->() const { return &m_rHooks; }
    Hooks& operator*() const { return m_rHooks; }

private:
    Hooks& m_rHooks;
    const Hooks m_saved;
};
