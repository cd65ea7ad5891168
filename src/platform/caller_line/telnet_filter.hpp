#pragma once
// The telnet protocol between the caller's socket and the door, with no I/O
// of its own: bytes that arrived go in and the caller's keys come out; text
// for the caller goes in and the bytes for the socket come out.
//
// The BBS has negotiated with the client before the door starts, so the
// filter answers no negotiation (an answer such as WONT ECHO to the client's
// DO ECHO would make the client echo every key a second time). Commands and
// subnegotiations are taken off the input. CR NUL and CR LF read as one CR:
// the CR is delivered at once and one NUL or LF after it dropped. On output
// byte 255 is sent as 255 255.

#include <memory>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace tarquell {

class TelnetFilter {
public:
    TelnetFilter();
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // Appends the caller's keys in bytes (as they came from the socket) to keys.
    void takeIncoming(std::string_view bytes, std::string& keys);
    // The bytes for the socket that carry text.
    std::string framed(std::string_view text);

private:
    static void onEvent(telnet_t*, ::telnet_event_t* event, void* self);

    telnet_t* telnet_ = nullptr;
    std::string* keys_ = nullptr;  // where data goes during takeIncoming
    std::string* outgoing_ = nullptr;  // where socket bytes go during framed
    bool afterCarriageReturn_ = false;
};

}  // namespace tarquell
