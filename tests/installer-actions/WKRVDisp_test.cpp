// The custom action driven as an installer drives it: the library is loaded
// with dlopen and given an in-memory session.
#include "installer-actions/TessilSession.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The installation's properties, with results to force per property name.
struct MemorySession {
    // The set callback stores into this map, so a test reads the action's result here after the
    // call.
    std::map<std::string, std::string> properties;
    // A code listed here is returned before the buffer and the size are touched, so the action
    // gets no text for that name.
    std::map<std::string, unsigned> getResult;
    std::map<std::string, unsigned> setResult;
    std::vector<std::string> messages;
    // Names in the order the action asks for them, with repeats and reads forced to fail included.
    std::vector<std::string> reads;

    // The session carries this object's own address as its context. A copy of a MemorySession
    // would still send the callbacks to the object it was copied from, so each test uses one in
    // place.
    TessilSession session{this, &MemorySession::get, &MemorySession::set, &MemorySession::show};

    static unsigned get(void* context, const char* name, char* buffer, unsigned* size)
    {
        auto* self = static_cast<MemorySession*>(context);
        self->reads.push_back(name);
        if (auto forced = self->getResult.find(name); forced != self->getResult.end())
            return forced->second;
        // The buffer size is what the action says it is; check it each time.
        EXPECT_EQ(*size, 200u) << name;
        // Indexing the map adds an empty entry for an unknown name, so a property that was never
        // set reads as success with length 0.
        const std::string& value = self->properties[name];
        const unsigned length = static_cast<unsigned>(value.size());
        // One byte is kept for the terminator: a value of 250 characters in a buffer of 200 gives
        // 199 copied, a reported length of 250 and kTessilMoreData.
        const unsigned copied = length < *size ? length : *size - 1;
        std::memcpy(buffer, value.data(), copied);
        buffer[copied] = '\0';
        // Worked out before the size is overwritten with the length, since afterwards the two
        // would always be equal.
        const bool fits = length < *size;
        *size = length;
        return fits ? kTessilSuccess : kTessilMoreData;
    }

    static unsigned set(void* context, const char* name, const char* value)
    {
        auto* self = static_cast<MemorySession*>(context);
        // A forced code returns before the store, so the property keeps its old value.
        if (auto forced = self->setResult.find(name); forced != self->setResult.end())
            return forced->second;
        self->properties[name] = value;
        return kTessilSuccess;
    }

    static void show(void* context, const char* text)
    {
        static_cast<MemorySession*>(context)->messages.push_back(text);
    }
};

class Tessil : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW makes an unresolved symbol fail here instead of during a call, and RTLD_LOCAL
        // keeps the library's symbols from being used to resolve those of libraries loaded later.
        library_ = dlopen(TESSIL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        action_ = reinterpret_cast<unsigned (*)(TessilSession*)>(dlsym(library_, "WKRVDisp"));
        ASSERT_NE(action_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp has failed, so the handle may still be
        // null.
        if (library_)
            dlclose(library_);
    }

    void *library_ = nullptr;
    unsigned (*action_)(TessilSession*) = nullptr;
};

// The expected value is bit 8 of the old SPECFORMAT plus the three choices: 12 keeps 8, and
// 8+1+2+0 gives 11. Text without leading digits counts as 0, so "abc" with three ones gives 3.
TEST_F(Tessil, CombinesTheChoicesKeepingTheBitOfEight)
{
    struct Case {
        const char *before, *krv, *word, *wp, *after;
    };
    const Case cases[] = {
        {"12", "1", "2", "0", "11"}, // 8 kept, 4 dropped
        {"8", "", "", "", "8"},      // empty choices count 0
        {"5", "1", "2", "4", "7"},   // bit 8 clear: the plain sum
        {"", "x1", "3abc", "", "3"}, // leading digits only
        {"9", "16", "0", "0", "24"},
        {"abc", "1", "1", "1", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SPECFORMAT ") + c.before);
        MemorySession installer;
        installer.properties = {{"SPECFORMAT", c.before}, {"SPECFMTKRV", c.krv},
                                {"SPECFMTWORD", c.word}, {"SPECFMTWP", c.wp}, {"INSTALLLEVEL", "3"}};
        EXPECT_EQ(action_(&installer.session), 0u);
        EXPECT_EQ(installer.properties["SPECFORMAT"], c.after);
        ASSERT_EQ(installer.messages.size(), 1u);
        // The summary quotes the choices as the text that was read, not as the numbers taken from
        // it: the fourth row ends in "(x1,3abc,)".
        EXPECT_EQ(installer.messages[0], std::string("INSTALLLEVEL=3 SPECFORMAT=") + c.after + " (" +
                                             c.krv + "," + c.word + "," + c.wp + ")");
    }
}

// No property is set here, so all reads succeed with empty text. Comparing the whole list checks
// the order as well as the number of reads.
TEST_F(Tessil, ReadsEachPropertyBeforeUsingItAndSpecformatAgainForTheSummary)
{
    MemorySession installer;
    action_(&installer.session);
    const std::vector<std::string> expected = {"SPECFORMAT", "SPECFMTKRV", "SPECFMTWORD",
                                               "SPECFMTWP", "INSTALLLEVEL", "SPECFORMAT"};
    EXPECT_EQ(installer.reads, expected);
}

TEST_F(Tessil, InstallerErrorsAreToldAndTheActionStillSucceeds)
{
    struct Case {
        const char* property;
        unsigned result;
        bool isRead;
        const char* message;
    };
    const Case cases[] = {
        {"SPECFMTWP", kTessilInvalidHandle, true, "WKRVDisp(SPECFMTWP)::MsiGetProperty - Invalid_handle"},
        {"SPECFMTKRV", kTessilInvalidParameter, true,
         "WKRVDisp(SPECFMTKRV)::MsiGetProperty - Invalid_parameter"},
        {"SPECFORMAT", kTessilInvalidHandle, false, "WKRVDisp(SPECFORMAT)::MsiSetProperty - Invalid_handle"},
        {"SPECFORMAT", kTessilInvalidParameter, false,
         "WKRVDisp(SPECFORMAT)::MsiSetProperty - Invalid_parameter"},
        {"SPECFORMAT", kTessilFunctionFailed, false, "WKRVDisp(SPECFORMAT)::MsiSetProperty - Function_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MemorySession installer;
        installer.properties = {{"SPECFORMAT", "0"}, {"SPECFMTKRV", "1"}, {"SPECFMTWORD", "2"},
                                {"SPECFMTWP", "4"}, {"INSTALLLEVEL", "1"}};
        (c.isRead ? installer.getResult : installer.setResult)[c.property] = c.result;
        EXPECT_EQ(action_(&installer.session), 0u);
        ASSERT_EQ(installer.messages.size(), 2u);
        // The error text is compared whole but the summary only by its start, because its number
        // differs by row: a refused write leaves SPECFORMAT at 0, while a failed SPECFMTWP read
        // gives 3.
        EXPECT_EQ(installer.messages[0], c.message);
        // The summary still comes, through the session, last.
        EXPECT_EQ(installer.messages[1].rfind("INSTALLLEVEL=1 SPECFORMAT=", 0), 0u) << installer.messages[1];
    }
}

TEST_F(Tessil, AFailedChoiceReadCountsAsNothing)
{
    MemorySession installer;
    installer.properties = {{"SPECFORMAT", "0"}, {"SPECFMTKRV", "1"}, {"SPECFMTWORD", "2"},
                            {"SPECFMTWP", "4"}};
    // The stored "4" stays in the map but never reaches the action, so the sum is 0+1+2.
    installer.getResult["SPECFMTWP"] = kTessilInvalidHandle;
    action_(&installer.session);
    EXPECT_EQ(installer.properties["SPECFORMAT"], "3");
}

TEST_F(Tessil, AnOverLongValueIsToldAndUsedAsFarAsItFits)
{
    MemorySession installer;
    installer.properties = {{"SPECFORMAT", "0"}, {"SPECFMTKRV", std::string(250, '1')},
                            {"SPECFMTWORD", "0"}, {"SPECFMTWP", "0"}, {"INSTALLLEVEL", "1"}};
    EXPECT_EQ(action_(&installer.session), 0u);
    ASSERT_EQ(installer.messages.size(), 2u);
    EXPECT_EQ(installer.messages[0], "WKRVDisp(SPECFMTKRV)::MsiGetProperty - More_data");
    // 199 digits held at the 32-bit limit rather than wrapping.
    EXPECT_EQ(installer.properties["SPECFORMAT"], "2147483647");
    // The summary shows the 199 digits that fitted in the buffer, not the 250 that are stored.
    EXPECT_NE(installer.messages[1].find("(" + std::string(199, '1') + ",0,0)"), std::string::npos);
}

TEST_F(Tessil, ASessionWithoutCallbacksOrNoneAtAllIsHarmless)
{
    EXPECT_EQ(action_(nullptr), 0u);
    TessilSession empty{nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(action_(&empty), 0u);
}

} // namespace
