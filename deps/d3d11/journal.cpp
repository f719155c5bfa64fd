/* The journal of the stand-in's pipeline, which tests read in place of pixels: state
 * object creations, bindings, draws with everything bound, clears, flushes and the debug
 * markers; and the immutable state objects themselves. */
#include "d3d11-internal.h"

#include <cstdarg>
#include <deque>

namespace d3d11s
{
namespace
{

// Turns calls into a bounded, process-wide list of text entries that tests read back by index.
// Callers go through journal or journal_draw, which build an Entry and pass it to append, the one
// place where entries are added. The list and its on/off switch sit behind one mutex; the marker
// nesting count is a separate atomic that keeps moving while recording is off. State objects only
// store their description, and their creation is journalled with their address.
const size_t journal_limit = 65536;

struct Entry {
	std::string call, args;
	bool is_draw = false;
	d3d11_standin_draw draw{};
	// Own copies of the shader constants, because the pointers inside draw are replaced with
	// pointers to these when the entry is read.
	std::vector<uint8_t> vs, ps;
};

struct Journal {
	std::mutex mutex;
	// A deque keeps the other entries in place when one is added at the back or dropped at the
	// front, so text pointers already handed out survive later appends.
	std::deque<Entry> entries;
	bool enabled = true;
};

Journal &the_journal()
{
	// Allocated once and never deleted, so calls made during static destruction at exit still find
	// a live journal.
	static Journal *j = new Journal;
	return *j;
}

void append(Entry entry)
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	if (!j.enabled)
		return;
	// At the limit the oldest entry goes first, which shifts every index down by one: what was
	// entry 1 becomes entry 0.
	if (j.entries.size() == journal_limit)
		j.entries.pop_front();
	j.entries.push_back(std::move(entry));
}

template <class I, class Desc> class State final : public I, ComCount
{
      public:
	explicit State(const Desc &desc) : desc_(desc) {}
	D3D11S_UNKNOWN(I)
	void GetDesc(Desc *desc) override { *desc = desc_; }

      private:
	void *offer(REFIID) { return nullptr; }
	Desc desc_;
};

template <class I, class Desc> I *make_state(const char *call, const Desc &desc)
{
	I *state = new State<I, Desc>(desc);
	journal(call, format("%p", (void *)state));
	return state;
}

// Takes one whole code point per wchar_t, as with the 32-bit wchar_t of Linux; surrogate pairs are
// not joined. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string &out, wchar_t c)
{
	uint32_t u = (uint32_t)c;
	if (u < 0x80) {
		out += (char)u;
	} else if (u < 0x800) {
		out += (char)(0xC0 | (u >> 6));
		out += (char)(0x80 | (u & 0x3F));
	} else if (u < 0x10000) {
		out += (char)(0xE0 | (u >> 12));
		out += (char)(0x80 | ((u >> 6) & 0x3F));
		out += (char)(0x80 | (u & 0x3F));
	} else {
		out += (char)(0xF0 | (u >> 18));
		out += (char)(0x80 | ((u >> 12) & 0x3F));
		out += (char)(0x80 | ((u >> 6) & 0x3F));
		out += (char)(0x80 | (u & 0x3F));
	}
}

std::atomic<int> marker_depth{0};

} // namespace

std::string format(const char *fmt, ...)
{
	// Longer results are cut to 255 characters and the terminator, so text of unbounded length has
	// to be appended outside format.
	char text[256];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	return text;
}

ID3D11BlendState *new_blend_state(const D3D11_BLEND_DESC &desc)
{
	return make_state<ID3D11BlendState>("CreateBlendState", desc);
}

ID3D11RasterizerState *new_raster_state(const D3D11_RASTERIZER_DESC &desc)
{
	return make_state<ID3D11RasterizerState>("CreateRasterizerState", desc);
}

ID3D11DepthStencilState *new_depth_stencil_state(const D3D11_DEPTH_STENCIL_DESC &desc)
{
	return make_state<ID3D11DepthStencilState>("CreateDepthStencilState", desc);
}

void journal(const char *call, const std::string &args)
{
	Entry entry;
	entry.call = call;
	entry.args = args;
	append(std::move(entry));
}

void journal_draw(const char *call, const std::string &args, const d3d11_standin_draw &draw,
		  std::vector<uint8_t> vs_constants, std::vector<uint8_t> ps_constants)
{
	Entry entry;
	entry.call = call;
	entry.args = args;
	entry.is_draw = true;
	entry.draw = draw;
	entry.vs = std::move(vs_constants);
	entry.ps = std::move(ps_constants);
	append(std::move(entry));
}

void journal_clear()
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	j.entries.clear();
	// Open markers are forgotten too: the next begin returns 0 again, and an end without a new
	// begin returns -1.
	marker_depth = 0;
}

void journal_enable(bool enable)
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	j.enabled = enable;
}

} // namespace d3d11s

using namespace d3d11s;

int D3DPERF_BeginEvent(DWORD colour, const wchar_t *name)
{
	std::string text;
	for (const wchar_t *c = name; c && *c; c++)
		append_utf8(text, *c);
	// The name is joined after format so that a long one is not cut. A null name leaves just the
	// colour and a space.
	journal("D3DPERF_BeginEvent", format("%08X ", (unsigned)colour) + text);
	// Returns the level before this marker: 0 for the outermost, 1 for one nested in it. The
	// matching ends then return 1 and 0.
	return marker_depth++;
}

int D3DPERF_EndEvent(void)
{
	journal("D3DPERF_EndEvent", "");
	if (marker_depth == 0)
		return -1;
	return --marker_depth;
}

size_t d3d11_standin_journal_size(void)
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	return j.entries.size();
}

/* Entries are only removed by a clear or past the limit, which tests reading the journal
 * do not race with, so the texts stay valid until then. */
const char *d3d11_standin_journal_call(size_t index)
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	return index < j.entries.size() ? j.entries[index].call.c_str() : nullptr;
}

const char *d3d11_standin_journal_args(size_t index)
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	return index < j.entries.size() ? j.entries[index].args.c_str() : nullptr;
}

bool d3d11_standin_journal_draw(size_t index, struct d3d11_standin_draw *draw)
{
	Journal &j = the_journal();
	std::lock_guard<std::mutex> lock(j.mutex);
	if (index >= j.entries.size() || !j.entries[index].is_draw || !draw)
		return false;
	Entry &e = j.entries[index];
	*draw = e.draw;
	// These pointers lead into the stored entry, not to copies, so they last only until that entry
	// is cleared or pushed out by the limit.
	draw->vs_constants = e.vs.data();
	draw->vs_constants_size = e.vs.size();
	draw->ps_constants = e.ps.data();
	draw->ps_constants_size = e.ps.size();
	return true;
}

void d3d11_standin_journal_clear(void)
{
	journal_clear();
}

void d3d11_standin_journal_enable(bool enable)
{
	journal_enable(enable);
}
