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
//
// The filter follows IAC SB ... IAC SE itself and drops every
// subnegotiation, whatever its length, before libtelnet sees it: the door
// reads none, libtelnet keeps only the start of a long one and passes the
// rest on as data, and a COMPRESS2 start would have it inflate all that
// follows. So libtelnet sees only data, commands and negotiations. As
// libtelnet does, IAC and a byte other than SE or IAC inside a
// subnegotiation ends it and counts as a command.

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
    // Where the input stands in what the filter follows itself.
    enum class Position {
        data,
        command,              // after IAC
        option,               // after IAC WILL, WONT, DO or DONT
        subnegotiationStart,  // after IAC SB: the option comes next
        subnegotiation,       // in its data
        subnegotiationIac,    // IAC inside it
    };

    // Moves on by byte; what libtelnet is to see goes to forward.
    void follow(unsigned char byte, std::string& forward);
    static void onEvent(telnet_t*, ::telnet_event_t* event, void* self);

    telnet_t* telnet_ = nullptr;
    std::string* keys_ = nullptr;  // where data goes during takeIncoming
    std::string* outgoing_ = nullptr;  // where socket bytes go during framed
    bool afterCarriageReturn_ = false;
    Position position_ = Position::data;
    std::string forward_;  // what libtelnet is to see of one arrival
};

}  // namespace tarquell
