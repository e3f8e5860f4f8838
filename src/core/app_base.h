// The application interface, the plain application and the process-wide
// manager through which every waiting routine finds the current application.
#pragma once
#include "core/kest_exception.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"

class IGApp : public IUnknown {
public:
    virtual int Run() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsActive() = 0;
    // One frame; throws KestAppQuitException once a quit was requested.
    virtual void Yield() = 0;
    virtual void RequestQuit(int reason) = 0;
    virtual void SetOptionFlag(bool flag) = 0;
    virtual bool GetOptionFlag() = 0;
    virtual int Init() = 0;
    virtual int Term() = 0;
    virtual int Main() = 0;
};

class KestAppBase : public kest_unknown<IGApp> {
public:
    int Run() override;
    bool IsRunning() override { return running_; }
    bool IsActive() override { return true; }
    void Yield() override;
    void RequestQuit(int) override { quit_requested_ = true; }
    void SetOptionFlag(bool flag) override { option_flag_ = flag; }
    bool GetOptionFlag() override { return option_flag_; }
    int Init() override { return 0; }
    int Term() override { return 0; }
    int Main() override { return 0; }
    virtual void SetCommandLine(const char*) {}

    bool QuitRequested() const { return quit_requested_; }

protected:
    bool running_ = false;
    bool option_flag_ = true;
    bool quit_requested_ = false;
};

class IGAppManager : public IUnknown {
public:
    virtual void SetCurrentApp(IGApp* app) = 0;
    virtual IGApp* GetCurrentApp() = 0;
};

class KestAppManager final : public kest_unknown<IGAppManager> {
public:
    void SetCurrentApp(IGApp* app) override;
    IGApp* GetCurrentApp() override { return current_.get(); }

private:
    ref_ptr<IGApp> current_;
};

// The current application (no reference added), or null.
IGApp* GetCurrentApp();
// Makes app current, asking a running predecessor to quit.
int RegisterCurrentApp(IGApp* app);
