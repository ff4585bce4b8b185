#pragma once

#include <optional>

namespace VELTRANO2 {

/** A window's content size in pixels (title bar and borders not included). */
struct ContentSize {
    int width = 0;
    int height = 0;
    bool operator==(const ContentSize&) const = default;
};

/** The main window as the application delegate drives it. Main thread. */
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    virtual void present() = 0;
    virtual bool isActive() const = 0;
    virtual ContentSize contentSize() const = 0;
    virtual void setContentSize(ContentSize size) = 0;

protected:
    MainWindowPort() = default;
    MainWindowPort(const MainWindowPort&) = default;
    MainWindowPort& operator=(const MainWindowPort&) = default;
    MainWindowPort(MainWindowPort&&) = default;
    MainWindowPort& operator=(MainWindowPort&&) = default;
};

/** Where a window's content size is kept between runs (the window store of the system tool). */
class WindowSizeStore {
public:
    virtual ~WindowSizeStore() = default;
    /** The stored size; none when nothing (or only part of it) was stored. */
    virtual std::optional<ContentSize> windowSize() = 0;
    virtual void saveWindowSize(ContentSize size) = 0;

protected:
    WindowSizeStore() = default;
    WindowSizeStore(const WindowSizeStore&) = default;
    WindowSizeStore& operator=(const WindowSizeStore&) = default;
    WindowSizeStore(WindowSizeStore&&) = default;
    WindowSizeStore& operator=(WindowSizeStore&&) = default;
};

}  // namespace VELTRANO2
