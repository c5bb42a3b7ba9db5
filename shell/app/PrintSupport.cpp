// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/PrintSupport.h"

#include "platform/LoadedLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace orvalin::shell::printsupport {

namespace {

// Loads the print module on the first call that needs it and forwards each query through the
// function table the module returns. Every query goes through functions(), and a null table turns
// into that query's empty answer.
constexpr char kModuleName[] = "liborvalin_printsupport.so";

// The module beside the program; a test program finds it where it was built.
QString modulePath() {
    const QString beside = QCoreApplication::applicationDirPath() + '/' + kModuleName;
#ifdef ORVALIN_PRINT_MODULE
    if (!QFileInfo::exists(beside))
        return QStringLiteral(ORVALIN_PRINT_MODULE);
#endif
    return beside;
}

const Functions* functions() {
    // The initialiser runs once, even with several threads calling, and a null result is kept too:
    // a failed load is not tried again.
    static const Functions* const loaded = [] {
        // Kept loaded for the program's life: the table points into it.
        static const platform::LoadedLibrary module{QFile::encodeName(modulePath()).constData()};
        using Entry = const Functions* (*)();
        auto entry = reinterpret_cast<Entry>(module.symbol("orvalin_print_support"));
        return entry ? entry() : nullptr;
    }();
    return loaded;
}

}  // namespace

bool available() { return functions() != nullptr; }

QStringList printerNames() {
    const Functions* f = functions();
    return f ? f->printerNames() : QStringList();
}

QString defaultPrinterName() {
    const Functions* f = functions();
    return f ? f->defaultPrinterName() : QString();
}

std::optional<FontMetrics> pointFont(const QString& printer, const QString& face, int pointSize) {
    const Functions* f = functions();
    FontMetrics m;
    // The module fills m through the two pointers; m is returned just when the call reports
    // success.
    if (!f || !f->pointFont(printer, face, pointSize, &m.dotsPerInchX, &m.widthOfN))
        return std::nullopt;
    return m;
}

}  // namespace orvalin::shell::printsupport
