#include "lists/SavedSearchParser.hpp"

#include "platform/Value.hpp"
#include "store/PZErrors.hpp"

void SavedSearchParser::parserDidStartElement(PZXMLParser& parser, std::string_view name,
                                              const Attributes& attributes) {
    parser.setCurrentElementName(name);
    parser.contentOfCurrentXMLTag().clear();
    if (name != "search") return;
    const std::string id = attributes.value("id");
    const std::string title = attributes.value("name");
    // A search without an id cannot be paired with a stored one: it is not read.
    if (id.empty()) {
        currentModelObject_.reset();
        return;
    }
    const auto pzid = static_cast<std::uint32_t>(platform::Value(id).integerValue());
    // A stored search is read into a copy, so that the fetch sees the change
    // and saves it; the stored record stays as it is until then.
    auto stored = SavedSearch::findObjectWithPZID(pzid);
    currentModelObject_ = stored ? std::static_pointer_cast<SavedSearch>(stored->copy()) : SavedSearch::savedSearch();
    currentModelObject_->setPzid(pzid);
    if (!title.empty()) currentModelObject_->setTitle(title);
}

void SavedSearchParser::parserFoundCharacters(PZXMLParser& parser, std::string_view text) {
    parser.contentOfCurrentXMLTag() += text;
}

void SavedSearchParser::parserDidEndElement(PZXMLParser& parser, std::string_view name) {
    if (name != parser.currentElementName()) return;
    const std::string& text = parser.contentOfCurrentXMLTag();
    if (name == "search") {
        if (!currentModelObject_) return;
        currentModelObject_->setSearch(text.empty() ? std::string(SavedSearch::kEmptySearch) : text);
        savedSearchObjects_.push_back(currentModelObject_);
        currentModelObject_.reset();
    } else if (name == "error") {
        parser.setError(platform::Error(PZPlinkoraErrorDomain, PZErrorServiceReply, text));
    }
}
