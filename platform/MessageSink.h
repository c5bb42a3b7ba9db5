// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the lower layers send what the user should see: status-line texts
// (a text, or the id of a numbered string) and message boxes.
//
// The shell installs a sink that shows them in the main window; without a
// screen a quiet sink stands in, and tests install a ScriptedMessageSink that
// records every message and gives the answers the test scripted. Texts are
// UTF-8; section text never passes through here unconverted.

#include <deque>
#include <string>
#include <vector>

namespace orvalin::platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
// The answers keep the numbers the program's callers compare against.
enum class MsgAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void statusText(const std::string& text) = 0;
    // The status line shows numbered string id.
    virtual void statusString(int id) = 0;
    virtual MsgAnswer messageBox(const MessageBoxRequest& request) = 0;
};

// The answer a box gives when nobody can be asked: its first (default) button.
MsgAnswer defaultAnswer(MsgButtons buttons);

// Shows nothing; every box takes its default answer.
class QuietMessageSink : public MessageSink {
public:
    void statusText(const std::string&) override {}
    void statusString(int) override {}
    MsgAnswer messageBox(const MessageBoxRequest& r) override { return defaultAnswer(r.buttons); }
};

// Records everything; boxes take the scripted answers in order, then the default.
class ScriptedMessageSink : public MessageSink {
public:
    void statusText(const std::string& text) override { statusTexts.push_back(text); }
    void statusString(int id) override { statusIds.push_back(id); }
    MsgAnswer messageBox(const MessageBoxRequest& request) override;
    void script(MsgAnswer answer) { answers_.push_back(answer); }

    std::vector<std::string> statusTexts;
    std::vector<int> statusIds;
    std::vector<MessageBoxRequest> boxes;

private:
    std::deque<MsgAnswer> answers_;
};

// The sink in force (a quiet one until the shell or a test installs another).
MessageSink& messageSink();

class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* previous_;
};

// Shows text in a box with an OK button and the icon, through the sink in force.
void showMessage(MsgIcon icon, const std::string& text);

// Installs sink for good (the shell at start-up); null restores the quiet one.
void setMessageSink(MessageSink* sink);

}  // namespace orvalin::platform
