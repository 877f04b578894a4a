#pragma once
// Reads the service's reply to "getSearches": one `search` element per saved
// search, its `id` and `name` attributes and its encoded rule string as text;
// an `error` element becomes the reader's error (code 7).

#include <memory>
#include <vector>

#include "lists/PZXMLParser.hpp"
#include "lists/SavedSearch.hpp"

class SavedSearchParser : public PZXMLParserDelegate {
public:
    void parserDidStartElement(PZXMLParser& parser, std::string_view name, const Attributes& attributes) override;
    void parserFoundCharacters(PZXMLParser& parser, std::string_view text) override;
    void parserDidEndElement(PZXMLParser& parser, std::string_view name) override;

    // The search being read.
    const std::shared_ptr<SavedSearch>& currentModelObject() const { return currentModelObject_; }
    // The searches read, in reply order.
    const std::vector<std::shared_ptr<SavedSearch>>& savedSearchObjects() const { return savedSearchObjects_; }

private:
    std::shared_ptr<SavedSearch> currentModelObject_;
    std::vector<std::shared_ptr<SavedSearch>> savedSearchObjects_;
};
