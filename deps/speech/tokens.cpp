// The recogniser category of the speech stand-in: one token per configured language, the
// attribute search over them, the best-token helper and object creation by class id.
#include "speech-internal.h"

#include <algorithm>
#include <cwctype>

namespace speech
{
namespace
{

// A recogniser for one language, described by an id and a list of attributes. Category::EnumTokens
// makes one for each configured language, drops those that miss a required attribute, and ranks
// the rest by how many optional ones they match. TokenList then owns them and hands them out with
// a reference each.
class Token : public Object<ISpObjectToken, IID_ISpObjectToken>
{
      public:
	explicit Token(uint16_t language) : language_(language)
	{
		// A 16-bit language needs at most four hex digits and a terminator, so eight characters
		// are enough.
		wchar_t hex[8];
		// The id is written in hex without padding: 0x409 gives an id ending in 409 and the
		// attribute "language=409", which is the spelling a search has to use.
		swprintf(hex, 8, L"%x", language);
		id_ = std::wstring(SPCAT_RECOGNIZERS) + L"\\Tokens\\TaviStandIn" + hex;
		attributes_ = {std::wstring(L"language=") + hex, L"vendor=Tavicast stand-in",
			       L"vendorpreferred"};
	}
	HRESULT GetId(wchar_t **id) override
	{
		if (!id)
			return E_POINTER;
		*id = task_copy(id_);
		return *id ? S_OK : E_OUTOFMEMORY;
	}
	/* How many of the ";"-separated attributes it carries; -1 when one is missing and
	 * all are required. */
	int matches(const wchar_t *list, bool required) const
	{
		int count = 0;
		std::wstring all = list ? list : L"";
		size_t start = 0;
		// For "language=409;vendorpreferred" on the 0x409 token, the first piece ends at 12 and
		// the second at 28, the text's length; start becomes 29, the loop ends and the count is 2.
		// An empty list skips the loop and gives 0, so a null required list accepts every token.
		while (start <= all.size() && !all.empty()) {
			size_t end = std::min(all.find(L';', start), all.size());
			std::wstring one = all.substr(start, end - start);
			std::transform(one.begin(), one.end(), one.begin(), ::towlower);
			// An empty piece counts as carried, so a trailing semicolon does not rule a token out.
			bool has = one.empty() || std::find(attributes_.begin(), attributes_.end(),
							    one) != attributes_.end();
			if (has)
				count++;
			else if (required)
				return -1;
			start = end + 1;
		}
		return count;
	}
	uint16_t language() const { return language_; }

      private:
	uint16_t language_;
	std::wstring id_;
	std::vector<std::wstring> attributes_;
};

class TokenList : public Object<IEnumSpObjectTokens, IID_IEnumSpObjectTokens>
{
      public:
	// Takes over the one reference each token was created with; nothing is added here, and the
	// destructor gives them back.
	explicit TokenList(std::vector<Token *> tokens) : tokens_(std::move(tokens)) {}
	~TokenList() override
	{
		for (Token *t : tokens_)
			t->Release();
	}
	// Continues where the last call stopped. With two tokens left and a count of 5 it fills two
	// slots, sets fetched to 2 and returns S_FALSE, which is still a success code, so callers need
	// fetched to tell how many slots are valid.
	HRESULT Next(ULONG count, ISpObjectToken **tokens, ULONG *fetched) override
	{
		if (!tokens)
			return E_POINTER;
		ULONG n = 0;
		for (; n < count && next_ < tokens_.size(); n++) {
			tokens_[next_]->AddRef();
			tokens[n] = tokens_[next_++];
		}
		if (fetched)
			*fetched = n;
		return n == count ? S_OK : S_FALSE;
	}

      private:
	std::vector<Token *> tokens_;
	size_t next_ = 0;
};

class Category : public Object<ISpObjectTokenCategory, IID_ISpObjectTokenCategory>
{
      public:
	HRESULT SetId(const wchar_t *category_id, BOOL) override
	{
		if (!category_id)
			return E_POINTER;
		if (wcscasecmp(category_id, SPCAT_RECOGNIZERS) != 0)
			return SPERR_NOT_FOUND;
		set_ = true;
		return S_OK;
	}
	HRESULT EnumTokens(const wchar_t *required, const wchar_t *optional,
			   IEnumSpObjectTokens **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		// A call before SetId has succeeded ends here, ahead of injected, and so uses up no
		// injected failure.
		if (!set_)
			return SPERR_UNINITIALIZED;
		if (HRESULT hr = injected("enum_tokens"); FAILED(hr))
			return hr;
		std::vector<std::pair<int, Token *>> found;
		for (uint16_t language : languages()) {
			auto *token = new Token(language);
			if (token->matches(required, true) < 0) {
				// A rejected token never reaches the list, so its only reference is dropped here.
				token->Release();
				continue;
			}
			found.push_back({token->matches(optional, false), token});
		}
		// The stable sort keeps the configured order among equal counts. With languages 0x409 and
		// 0x411 and the optional attribute "language=411", the counts are 0 and 1, so 0x411 comes
		// first; without optional attributes the first configured language stays in front.
		std::stable_sort(found.begin(), found.end(),
				 [](const auto &a, const auto &b) { return a.first > b.first; });
		std::vector<Token *> tokens;
		for (auto &f : found)
			tokens.push_back(f.second);
		*out = new TokenList(std::move(tokens));
		return S_OK;
	}

      private:
	bool set_ = false;
};

} // namespace

uint16_t token_language(ISpObjectToken *token)
{
	// The cast is unchecked, so the token must be one that EnumTokens made.
	return static_cast<Token *>(token)->language();
}

} // namespace speech

using namespace speech;

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD, REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	if (outer)
		return E_INVALIDARG;
	note_first_use();
	IUnknown *object = nullptr;
	if (clsid == CLSID_SpObjectTokenCategory) {
		if (HRESULT hr = injected("create_category"); FAILED(hr))
			return hr;
		object = new Category;
	} else if (clsid == CLSID_SpInprocRecognizer) {
		if (HRESULT hr = injected("create_recognizer"); FAILED(hr))
			return hr;
		object = create_recognizer();
	} else {
		return REGDB_E_CLASSNOTREG;
	}
	// QueryInterface takes the caller's reference before the one from creation is dropped. If the
	// interface is not supported, the Release destroys the object and out stays without one.
	HRESULT hr = object->QueryInterface(iid, out);
	object->Release();
	return hr;
}

// Runs the whole search through the category and takes the first token, which the sort in
// EnumTokens made the best match.
HRESULT SpFindBestToken(const wchar_t *category_id, const wchar_t *required,
			const wchar_t *optional, ISpObjectToken **token)
{
	if (!token)
		return E_POINTER;
	*token = nullptr;
	ISpObjectTokenCategory *category = nullptr;
	HRESULT hr = CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL,
				      IID_ISpObjectTokenCategory, (void **)&category);
	if (FAILED(hr))
		return hr;
	IEnumSpObjectTokens *list = nullptr;
	hr = category->SetId(category_id, false);
	if (SUCCEEDED(hr))
		hr = category->EnumTokens(required, optional, &list);
	if (SUCCEEDED(hr)) {
		ULONG fetched = 0;
		hr = list->Next(1, token, &fetched);
		// An empty list makes Next return S_FALSE, which would pass as success, so the fetched
		// count decides. A token that was found has its own reference and outlives the list
		// released below.
		if (fetched == 0)
			hr = SPERR_NOT_FOUND;
		list->Release();
	}
	category->Release();
	return SUCCEEDED(hr) ? S_OK : hr;
}
