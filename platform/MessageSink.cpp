// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageSink.h"

namespace orvalin::platform {

namespace {
// Routes messages to one sink that the whole program shares through a plain pointer, which is
// never null because the quiet sink takes the place of a null one. showMessage() and messageSink()
// follow that pointer at the moment of the call. Sinks are borrowed, so an installed one must
// outlive its use.
QuietMessageSink g_quiet;
MessageSink* g_sink = &g_quiet;
}  // namespace

MsgAnswer defaultAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
    case MsgButtons::RetryCancel: return MsgAnswer::Retry;
    }
    return MsgAnswer::Ok;
}

MsgAnswer ScriptedMessageSink::messageBox(const MessageBoxRequest& request) {
    boxes.push_back(request);
    if (answers_.empty())
        return defaultAnswer(request.buttons);
    MsgAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

MessageSink& messageSink() { return *g_sink; }

void showMessage(MsgIcon icon, const std::string& text) {
    MessageBoxRequest box;
    box.text = text;
    box.icon = icon;
    g_sink->messageBox(box);
}

void setMessageSink(MessageSink* sink) { g_sink = sink ? sink : &g_quiet; }

// Nested scopes must end in reverse order of creation, since each restores the sink it found.
ScopedMessageSink::ScopedMessageSink(MessageSink& sink) : previous_(g_sink) { g_sink = &sink; }
ScopedMessageSink::~ScopedMessageSink() { g_sink = previous_; }

}  // namespace orvalin::platform
