#include "src/platform/caller_line/telnet_filter.hpp"

// libtelnet's header uses size_t and va_list without including their headers.
#include <cstdarg>
#include <cstddef>
#include <libtelnet.h>

#include <new>

namespace tarquell {

namespace {

// No option is supported: in proxy mode libtelnet answers nothing anyway.
constexpr telnet_telopt_t noOptions[] = {{-1, 0, 0}};

constexpr unsigned char interpretAsCommand = 255;
constexpr unsigned char subnegotiationBegin = 250;
constexpr unsigned char subnegotiationEnd = 240;
constexpr unsigned char firstNegotiation = 251;  // WILL, WONT, DO, DONT: 251 to 254

}  // namespace

TelnetFilter::TelnetFilter() {
    telnet_ = telnet_init(noOptions, &TelnetFilter::onEvent, TELNET_FLAG_PROXY, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() { telnet_free(telnet_); }

void TelnetFilter::takeIncoming(std::string_view bytes, std::string& keys) {
    forward_.clear();
    for (const char byte : bytes) follow(static_cast<unsigned char>(byte), forward_);
    keys_ = &keys;
    telnet_recv(telnet_, forward_.data(), forward_.size());
    keys_ = nullptr;
}

// An IAC is held back until its next byte shows whether a subnegotiation
// begins, so that libtelnet never sees half of an IAC SB.
void TelnetFilter::follow(unsigned char byte, std::string& forward) {
    switch (position_) {
    case Position::data:
        if (byte == interpretAsCommand) {
            position_ = Position::command;
        } else {
            forward.push_back(static_cast<char>(byte));
        }
        return;
    case Position::command:
        if (byte == subnegotiationBegin) {
            position_ = Position::subnegotiationStart;
            return;
        }
        forward.push_back(static_cast<char>(interpretAsCommand));
        forward.push_back(static_cast<char>(byte));
        position_ = byte >= firstNegotiation && byte != interpretAsCommand ? Position::option : Position::data;
        return;
    case Position::option:
        forward.push_back(static_cast<char>(byte));
        position_ = Position::data;
        return;
    case Position::subnegotiationStart:
        position_ = Position::subnegotiation;
        return;
    case Position::subnegotiation:
        if (byte == interpretAsCommand) position_ = Position::subnegotiationIac;
        return;
    case Position::subnegotiationIac:
        if (byte == subnegotiationEnd) {
            position_ = Position::data;
        } else if (byte == interpretAsCommand) {
            position_ = Position::subnegotiation;  // a data byte 255
        } else {
            position_ = Position::command;
            follow(byte, forward);
        }
        return;
    }
}

std::string TelnetFilter::framed(std::string_view text) {
    std::string outgoing;
    outgoing_ = &outgoing;
    telnet_send(telnet_, text.data(), text.size());
    outgoing_ = nullptr;
    return outgoing;
}

void TelnetFilter::onEvent(telnet_t*, ::telnet_event_t* event, void* user) {
    TelnetFilter& self = *static_cast<TelnetFilter*>(user);
    switch (event->type) {
    case TELNET_EV_DATA:
        if (self.keys_ == nullptr) return;
        for (std::size_t i = 0; i < event->data.size; ++i) {
            const char byte = event->data.buffer[i];
            const bool endOfLinePair = self.afterCarriageReturn_ && (byte == '\n' || byte == '\0');
            self.afterCarriageReturn_ = byte == '\r';
            if (!endOfLinePair) self.keys_->push_back(byte);
        }
        return;
    case TELNET_EV_SEND:
        if (self.outgoing_ != nullptr) self.outgoing_->append(event->data.buffer, event->data.size);
        return;
    default:
        // Negotiations, subnegotiations, commands, warnings: none reach the
        // door. A protocol error leaves libtelnet reading on as data.
        return;
    }
}

}  // namespace tarquell
