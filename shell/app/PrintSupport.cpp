// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/PrintSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace orvalin::shell::printsupport {

namespace {

constexpr char kModuleName[] = "liborvalin_printsupport.so";

const Functions* load(const QString& path) {
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    using Entry = const Functions* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "orvalin_print_support"));
    return entry ? entry() : nullptr;
}

// The module beside the program; a test program finds it where it was built.
const Functions* functions() {
    static const Functions* const loaded = [] {
        const QString beside = QCoreApplication::applicationDirPath() + '/' + kModuleName;
        if (QFileInfo::exists(beside))
            return load(beside);
#ifdef ORVALIN_PRINT_MODULE
        return load(QStringLiteral(ORVALIN_PRINT_MODULE));
#else
        return static_cast<const Functions*>(nullptr);
#endif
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
    if (!f || !f->pointFont(printer, face, pointSize, &m.dotsPerInchX, &m.widthOfN))
        return std::nullopt;
    return m;
}

}  // namespace orvalin::shell::printsupport
