#pragma once
// What the document-import tests share: their fixture files and a converter
// that needs no LibreOffice.

#include "sectiontext/import/DocConvert.h"

#include <string>
#include <vector>

namespace orvalin::text::importtest {

inline std::string importFixture(const std::string& name) {
    return std::string(ORVALIN_FIXTURES) + "/import/" + name;
}

// A converter that is installed or not, and that hands back a fixed RTF.
class FakeConverter : public DocumentConverter {
public:
    explicit FakeConverter(bool installed, std::string rtf = {}) : installed_(installed), rtf_(std::move(rtf)) {}
    bool available() const override { return installed_; }
    ConvertResult toRtf(const std::string& path, std::string& rtf, const ConversionProgress& progress) override {
        converted.push_back(path);
        if (progress)
            progress(100);
        rtf = rtf_;
        return ConvertResult::ok;
    }
    std::vector<std::string> converted;

private:
    bool installed_;
    std::string rtf_;
};

}  // namespace orvalin::text::importtest
