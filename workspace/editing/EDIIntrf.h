// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EDIIntrf: the command interface of one editor view to the external
// section editor. It connects on the view's topic with retries, sends the
// program's and the project's settings, the file names, the page width and
// the running-header layout as pokes, starts the five advise links through
// which the editor reports saves and print progress, sends the run-mode
// command, follows the editor window with the editor frame, and shuts the
// editor's document down at the end.
//
// Results: 0; kNoAnswer (-11) no connection within the retries; kNotConnected
// (-13) the operation needs the conversation; kNotIssued (-21) the editor
// did not accept a transaction (refused, failed or timed out).
//
// States: not connected -> connected (ddeInit) -> not connected (time-out,
// shutdown, the editor's disconnect, or the view clearing its flags).
// Every wait (the 250 ms connect steps, the wait after a print command)
// keeps the window responsive, and each operation holds the client's
// notifications back until it is done (TDDEClient.h).

#include <cstdint>
#include <string>

namespace orvalin::store {
class KRVPIO;
struct EditRunOptions;
struct SystemSettings;
}  // namespace orvalin::store

namespace orvalin::workspace {

class TDDEClient;

inline constexpr int kNoAnswer = -11;
inline constexpr int kNotConnected = -13;
inline constexpr int kNotIssued = -21;

// Diagnostic texts meant for developers only: shown nowhere. Always 0.
int silentMessage(const std::string& text, int style, int helpId);

class EDIIntrf {
public:
    EDIIntrf(TDDEClient& client, store::KRVPIO& io, const store::SystemSettings& settings);

    // The section code at open; the topic is that code in eight hex digits.
    void setCodenum(uint16_t codenum);
    uint16_t codenum() const { return codenum_; }
    const std::string& topic() const { return topic_; }

    int sendEditorCommand(const std::string& command, const store::EditRunOptions* options);
    int ddeInit();
    int sendSettings(int suppressRepaginate);
    int sendFileNames();
    int sendPageLayout(uint16_t codenum);
    int releaseDocument(int position);
    int moveWindow(int left, int top);
    // size kind 2 maximised, 1 minimised, other normal
    int resizeWindow(int sizeKind, int width, int height);
    int setWindowActive(int active);
    int endSession();
    int shutdown();

    // 1 while connected; the editor's own disconnect clears it.
    int connected() const;
    // Connected, suppress-reformat and page-count flags all cleared.
    void clearFlags();
    int suppressReformatSent() const { return suppressReformatSent_; }
    int pageCountRequested() const { return pageCountRequested_; }

    // Waits: the connect step (250 ms) and the unit of the wait after a print
    // command (1000 ms); tests shorten them.
    void setWaitSteps(int connectStepMs, int printUnitMs) {
        connectStepMs_ = connectStepMs;
        printUnitMs_ = printUnitMs;
    }

private:
    int poke(const char* item, const std::string& data);
    bool live();

    TDDEClient& client_;
    store::KRVPIO& io_;
    const store::SystemSettings& settings_;
    uint16_t codenum_ = 0xFFFF;
    std::string topic_;
    int suppressReformatSent_ = 0;
    int pageCountRequested_ = 0;
    int connected_ = 0;
    const store::EditRunOptions* options_ = nullptr;
    int connectStepMs_ = 250;
    int printUnitMs_ = 1000;
};

}  // namespace orvalin::workspace
