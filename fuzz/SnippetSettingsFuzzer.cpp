// libFuzzer target for the shared snippet settings and the snippet and
// group forms (opt-in: configure with clang and -DPLINKORA_FUZZ=ON, then
// build fuzz_snippets). Each input is put, as text, on the snippet settings
// pasteboard and loaded; read as a property list it is also taken as a
// snippet form, a group form, settings of their own and an import
// dictionary. Checks beyond the sanitizers:
// - a snippet's and a group's form read back into the same form;
// - saving the loaded settings and loading them again gives the same
//   groups, snippets and texts;
// - every loaded snippet is found by its own abbreviation typed alone (when
//   its lower-case form is as long), and
//   every look-up answers abbreviations of one length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzFolders.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Utf8.hpp"
#include "platform/Value.hpp"
#include "snippets/SNPSnippet.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "snippets/SNPText.hpp"

namespace {

SNPSnippetsController& store() { return SNPSnippetsController::snippetsController(); }

std::vector<std::string> shape() {
    std::vector<std::string> out;
    for (const auto& g : store().snippetGroups()) {
        out.push_back("group " + g->uuidString() + " " + g->name());
        for (const auto& s : g->snippets())
            out.push_back(s->uuidString() + " " + s->abbreviation() + " " + s->plainText() + " " +
                          std::to_string(s->storedAbbreviationMode()));
    }
    return out;
}

void checkLookUp(const std::string& typed) {
    auto found = store().snippetsForAbbreviation(typed);
    for (const auto& s : found)
        if (snptext::length(s->abbreviation()) != snptext::length(found.front()->abbreviation())) __builtin_trap();
}

void checkStore(const std::string& tail) {
    auto before = shape();
    if (!store().saveTo(nullptr)) __builtin_trap();
    store().load();
    if (shape() != before) __builtin_trap();
    for (const auto& s : store().allSnippets()) {
        const std::string& abbreviation = s->abbreviation();
        // (A lower-case form of another length, as of U+0130, moves the boundary rule's place.)
        if (abbreviation.empty() || snptext::length(snptext::lowercased(abbreviation)) != snptext::length(abbreviation))
            continue;
        if (store().snippetsForAbbreviation(abbreviation).empty()) __builtin_trap();
        s->plainSnippetReplacementSimplifying(2);
        s->defaultLabel();
    }
    checkLookUp(tail);
    store().hasValidSnippetFor(tail);
}

void checkSnippetForm(const platform::Value& form) {
    auto snippet = SNPSnippet::fromPlist(form);
    platform::Value written = snippet->plist();
    if (SNPSnippet::fromPlist(written)->plist() != written) __builtin_trap();
    for (int mode = 0; mode <= 2; ++mode) snippet->plainSnippetReplacementSimplifying(mode);
    snippet->name();
    SNPSnippetsController::convertTrailingControls(*snippet);
}

void checkGroupForm(const platform::Value& form) {
    auto group = SNPSnippetGroup::fromPlist(form);
    platform::Value written = group->plist();
    if (SNPSnippetGroup::fromPlist(written)->plist() != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfolders::setUp("fuzz-snippets");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string tail = platform::wellFormedUTF8(text.substr(text.size() > 24 ? text.size() - 24 : 0));
    SNPSnippet::setGlobalAbbreviationModeIgnoresCase(size % 3 == 0);

    store().reset();
    platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard)->setString(text);
    store().load();
    checkStore(tail);

    auto value = platform::Value::fromPropertyList(std::vector<std::uint8_t>(bytes, bytes + size));
    if (!value) return 0;
    checkSnippetForm(*value);
    checkGroupForm(*value);
    for (const platform::Value& element : value->array()) {
        checkSnippetForm(element);
        checkGroupForm(element);
    }
    if (value->isDictionary()) {
        store().reset();
        store().setSettings(*value);
        store().load();
        checkStore(tail);
        store().appendSnippetsFromDictionary(*value, 0, true, "fuzz");
    }
    return 0;
}
