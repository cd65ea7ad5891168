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

}  // namespace

TelnetFilter::TelnetFilter() {
    telnet_ = telnet_init(noOptions, &TelnetFilter::onEvent, TELNET_FLAG_PROXY, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() { telnet_free(telnet_); }

void TelnetFilter::takeIncoming(std::string_view bytes, std::string& keys) {
    keys_ = &keys;
    telnet_recv(telnet_, bytes.data(), bytes.size());
    keys_ = nullptr;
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
