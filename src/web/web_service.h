#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/outcome.h"
#include "web/family_authority.h"

class ChangeRoute;

// How the service works on the family server's cache: every change set takes the route, and
// each change is handed to decide, which runs it where the server's session lives (after the
// cache caught up, so that a phone paired or an entry booked on another computer is seen) and
// returns once it ran. One change at a time goes to the server.
struct ServiceServer {
    ChangeRoute* route = nullptr;
    std::function<void(const std::function<void()>& change)> decide;
};

// The HTTPS service phones enter records through: the page, the family authority to install,
// pairing and booking. It serves the base directory that is the working directory. Every
// request is handled as hostile: TLS only, bodies of at most 16 KB, JSON only, the Origin
// checked, a device token that is paired and not revoked; errors come in Chinese with the
// HTTP status that fits.
class WebService final {
public:
    WebService(const ServiceCertificate& certificate, Clock clock, std::optional<ServiceServer> server = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds to the address and port (0 for any free port); the port bound.
    Outcome<int> Bind(const QString& address, int port);
    // Answers requests until Stop (from any thread, also before Run begins); call after Bind.
    void Run();
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

inline constexpr size_t kLargestBody = 16 * 1024;
