#pragma once

namespace Pravik {

// One test case as the test library runs it: set-up, the test itself and clean-up.
class TestCase
{
public:
    virtual ~TestCase() = default;

    // Runs init, then exec when init succeeded, and cleanup in every case. interactive lets
    // an implementation stop at an error and ask the user instead of going on.
    bool run(bool interactive)
    {
        m_interactive = interactive;
        const bool initialised = init();
        const bool executed = initialised && exec();
        const bool cleanedUp = cleanup();
        return initialised && executed && cleanedUp;
    }

protected:
    virtual bool init() = 0;
    virtual bool exec() = 0;
    virtual bool cleanup() = 0;

    bool isInteractive() const { return m_interactive; }

private:
    bool m_interactive = false;
};

} // namespace Pravik
