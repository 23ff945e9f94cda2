// libmx of the built-in host: arrays and host memory, and the matrix
// interface on them. What a call allocates is registered with the call
// (call.cpp), so that the call boundary frees what the call does not return.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "internal.hpp"

namespace bipedkin::host {
namespace detail {
namespace {

// ---------------------------------------------------------------------------
// Blocks: every data block (an array's or an mxMalloc'd one) carries a
// header with its size, so that mxRealloc can copy and the host can fill.

struct alignas(16) BlockHeader {
  // Payload bytes asked for, not counting the header; mxRealloc and mxDuplicateArray read it to
  // know how many bytes to copy.
  std::size_t size;
  // Set to block_magic when the block is allocated and cleared to 0 in block_free.
  std::uint64_t magic;
};
// Written into every header by block_alloc and overwritten with 0 when the block is freed.
constexpr std::uint64_t block_magic = 0x6269706564626c6bULL;

// The header sits directly before the pointer handed out, so stepping back one header reaches it.
// This holds only for pointers that block_alloc returned. alignas(16) makes the header a multiple
// of 16 bytes, so the payload starts 16-byte aligned relative to the raw allocation.
BlockHeader* header_of(void* p) { return static_cast<BlockHeader*>(p) - 1; }

// Allocates header plus payload in one piece and returns the address just past the header. With
// zero set, calloc clears header and payload alike; otherwise only the header fields are written.
// Failure throws std::bad_alloc, so callers never test for null. A size of 0 still yields a live
// header-only block.
void* block_alloc(std::size_t size, bool zero) {
  const std::size_t bytes = sizeof(BlockHeader) + size;
  void* raw = zero ? std::calloc(1, bytes) : std::malloc(bytes);
  if (raw == nullptr) throw std::bad_alloc();
  auto* h = static_cast<BlockHeader*>(raw);
  h->size = size;
  h->magic = block_magic;
  // Paired with count_live(-1) in block_free, so the live count tracks blocks and arrays that are
  // still allocated.
  count_live(1);
  return h + 1;
}

}  // namespace

// Null is ignored. This does not touch the running call's block list: mxFree and mxRealloc remove
// the pointer from it before calling here, and array-owned blocks are never in it.
void block_free(void* p) {
  if (p == nullptr) return;
  BlockHeader* h = header_of(p);
  h->magic = 0;
  std::free(h);
  count_live(-1);
}

namespace {

// Writes value into each whole double slot through memcpy, so the block needs no double alignment.
// Any tail shorter than a double is set to 0xff. Example: 20 bytes gives two copies at offsets 0
// and 8, and bytes 16 to 19 become 0xff.
void fill_doubles(void* p, std::size_t bytes, double value) {
  unsigned char* bytes_p = static_cast<unsigned char*>(p);
  const std::size_t n = bytes / sizeof(double);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(bytes_p + i * sizeof(double), &value, sizeof(double));
  std::memset(bytes_p + n * sizeof(double), 0xff, bytes - n * sizeof(double));
}

// A data block of count elements of class_id, zero-filled or filled with the
// call's fill value.
void* data_block(mxClassID class_id, std::size_t count, std::size_t element_size) {
  // An empty array has no data block at all; readers such as mxGetScalar and values test real for
  // null.
  if (count == 0) return nullptr;
  const std::size_t bytes = count * element_size;
  // The fill value applies only while a call that has one is running, and only to double and
  // single data; every other class is zero-filled.
  const bool fill = current != nullptr && current->fill.has_value() &&
                    (class_id == mxDOUBLE_CLASS || class_id == mxSINGLE_CLASS);
  // calloc is skipped when filling, because the fill then writes every byte of the block.
  void* p = block_alloc(bytes, !fill);
  if (fill) {
    if (class_id == mxDOUBLE_CLASS) {
      // The element size is 8 here, so bytes is a whole number of doubles and fill_doubles writes
      // no 0xff tail.
      fill_doubles(p, bytes, *current->fill);
    } else {
      // The fill is narrowed to float once and copied into each 4-byte slot.
      const float f = static_cast<float>(*current->fill);
      for (std::size_t i = 0; i < count; ++i) std::memcpy(static_cast<char*>(p) + i * sizeof f, &f, sizeof f);
    }
  }
  return p;
}

// ---------------------------------------------------------------------------
// Arrays

std::size_t element_size(mxClassID c) {
  // Cell and struct elements are pointers to child arrays. Any other class gets 0, so data_block
  // then asks for a header-only block.
  switch (c) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return 1;
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS: return sizeof(mxArray*);
    default: return 0;
  }
}

// Treats every class ID from mxDOUBLE_CLASS to mxUINT64_CLASS as numeric; only these may carry an
// imaginary block.
bool is_numeric_class(mxClassID c) { return c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS; }

std::size_t count_of(const Dimensions& dims) {
  // Product of all dimensions: an empty list gives 1 and any zero dimension gives 0, so {3, 0, 2}
  // has no elements.
  return std::accumulate(dims.begin(), dims.end(), std::size_t{1}, std::multiplies<>());
}

// At least two dimensions (no dimension at all is 0x1, one is a column),
// and no trailing singleton beyond the second.
Dimensions normalized(mwSize ndim, const mwSize* dims) {
  // Examples: ndim 0 gives {0, 1}, and ndim 1 with dims[0] = 5 gives {5, 1}.
  if (ndim < 2) {
    return Dimensions{ndim == 0 ? 0 : dims[0], 1};
  }
  while (ndim > 2 && dims[ndim - 1] == 1) --ndim;
  return Dimensions(dims, dims + ndim);
}

// A new array record, owned by the running call if there is one.
mxArray* new_array(mxClassID class_id, const Dimensions& dims) {
  mxArray* a = new mxArray_tag{.class_id = class_id, .dims = dims, .field_names = {}, .elements = {}};
  // Paired with count_live(-1) in destroy.
  count_live(1);
  // While a call runs, the array is marked temporary and listed in the call's arrays so that the
  // call boundary can free it. Outside a call nothing is recorded and the creator owns it.
  // allocations counts every array and block a call creates.
  if (current != nullptr) {
    ++current->allocations;
    a->temporary = true;
    current->arrays.push_back(a);
  }
  return a;
}

mxArray* numeric_array(const Dimensions& dims, mxClassID class_id, mxComplexity flag) {
  mxArray* a = new_array(class_id, dims);
  // Counts from the stored dimensions, the ones already normalized.
  const std::size_t n = count_of(a->dims);
  a->real = data_block(class_id, n, element_size(class_id));
  // A complex flag on a non-numeric class such as logical or char is ignored, and the array stays
  // real.
  if (flag == mxCOMPLEX && is_numeric_class(class_id)) {
    a->complex = true;
    a->imag = data_block(class_id, n, element_size(class_id));
  }
  return a;
}

// Struct slots are laid out element by element: field f of element k sits at k * nfields + f, the
// index mxGetFieldByNumber and mxSetFieldByNumber use. A cell gets one slot per element, since
// max(nfields, 1) is 1 there. Example: a 2x3 struct with 2 fields has 12 null slots, and a 2x3
// cell has 6.
mxArray* container(mxClassID class_id, const Dimensions& dims, int nfields, const char** names) {
  mxArray* a = new_array(class_id, dims);
  for (int i = 0; i < nfields; ++i) a->field_names.emplace_back(names[i]);
  a->elements.assign(count_of(a->dims) * static_cast<std::size_t>(std::max(nfields, 1)), nullptr);
  // A struct with no fields has no slots at all.
  if (class_id == mxSTRUCT_CLASS && nfields == 0) a->elements.clear();
  return a;
}

// A value placed into a container is owned by it from then on.
void adopt(mxArray* value) {
  // Clearing temporary and removing the array from the call's list stops the call boundary from
  // freeing a value that now belongs to its container. A value that is already non-temporary is
  // left as it is.
  if (value != nullptr && value->temporary) {
    value->temporary = false;
    if (current != nullptr) forget(current->arrays, value);
  }
}

// A value taken out of a container without being destroyed: the running call
// frees it unless something adopts it.
void release(mxArray* value) {
  // The replaced value goes back on the call's list, so the boundary frees it unless something
  // adopts it again. Outside a call, or for a value already temporary, nothing changes.
  if (value != nullptr && current != nullptr && !value->temporary) {
    value->temporary = true;
    current->arrays.push_back(value);
  }
}

}  // namespace

// Frees the array, its children recursively and each of its blocks; block_free accepts the null
// ones.
void destroy(mxArray* a) {
  if (a == nullptr) return;
  // Removing a temporary array from the call's list first keeps the call boundary from freeing it
  // a second time.
  if (a->temporary && current != nullptr) forget(current->arrays, a);
  for (mxArray* e : a->elements) destroy(e);
  block_free(a->real);
  block_free(a->imag);
  block_free(a->ir);
  block_free(a->jc);
  delete a;
  count_live(-1);
}

namespace {

// UTF-8 to UTF-16 code units.
std::vector<mxChar> utf16(const char* s) {
  // Decodes UTF-8 into UTF-16 code units.
  std::vector<mxChar> out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p != 0) {
    std::uint32_t cp = *p++;
    int more = 0;
    // The lead byte decides how many continuation bytes to expect and keeps only its payload bits.
    // A byte below 0xc0, including a stray continuation byte, passes through as its own value.
    if (cp >= 0xf0) {
      cp &= 0x07;
      more = 3;
    } else if (cp >= 0xe0) {
      cp &= 0x0f;
      more = 2;
    } else if (cp >= 0xc0) {
      cp &= 0x1f;
      more = 1;
    }
    // Continuation bytes are consumed only while they have the 10xxxxxx form, so a cut-short
    // sequence ends early with the bits gathered so far.
    for (; more > 0 && (*p & 0xc0) == 0x80; --more) cp = (cp << 6) | (*p++ & 0x3f);
    // Code points above the 16-bit range become a surrogate pair. Example: U+1F600 minus 0x10000
    // is 0xF600, giving 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<mxChar>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<mxChar>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<mxChar>(cp));
    }
  }
  return out;
}

std::string utf8(const mxChar* s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t cp = s[i];
    // A high surrogate is joined with the next unit only when that unit is a low surrogate; a lone
    // surrogate is encoded by itself as three bytes.
    if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < n && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000) {
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[++i] - 0xdc00);
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

}  // namespace
}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------
// Builders

Array make_double(std::vector<std::size_t> dims, std::span<const double> values) {
  // Copies at most as many values as the array holds; extra values are ignored. Elements without a
  // value keep what data_block left there, which is zero or the call's fill value.
  Array a(mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL));
  std::copy_n(values.begin(), std::min(values.size(), mxGetNumberOfElements(a.get())), mxGetPr(a.get()));
  return a;
}

Array make_numeric(std::vector<std::size_t> dims, mxClassID class_id, bool complex) {
  // Non-numeric classes go to their own constructors, so cells and structs get element slots and
  // the complex flag is dropped for them. A struct built here has no fields.
  if (class_id == mxLOGICAL_CLASS) return Array(mxCreateLogicalArray(dims.size(), dims.data()));
  if (class_id == mxCHAR_CLASS) return Array(mxCreateCharArray(dims.size(), dims.data()));
  if (class_id == mxCELL_CLASS) return Array(mxCreateCellArray(dims.size(), dims.data()));
  if (class_id == mxSTRUCT_CLASS) return Array(mxCreateStructArray(dims.size(), dims.data(), 0, nullptr));
  return Array(mxCreateNumericArray(dims.size(), dims.data(), class_id, complex ? mxCOMPLEX : mxREAL));
}

// Builds a real sparse m x n matrix from a column-major dense list, first counting its nonzeros to
// size the storage. jc[j] is the position in ir and pr where column j starts, and jc[n] is the
// total count. Entries past the end of dense count as zero. Example: m = n = 2 with {0, 5, 7, 0}
// gives jc {0, 1, 2}, ir {1, 0} and pr {5, 7}.
Array make_sparse(std::size_t m, std::size_t n, std::span<const double> dense) {
  std::size_t nnz = 0;
  for (double v : dense) nnz += v != 0.0 ? 1 : 0;
  Array a(mxCreateSparse(m, n, nnz, mxREAL));
  mwIndex* ir = mxGetIr(a.get());
  mwIndex* jc = mxGetJc(a.get());
  double* pr = mxGetPr(a.get());
  std::size_t k = 0;
  for (std::size_t j = 0; j < n; ++j) {
    jc[j] = k;
    for (std::size_t i = 0; i < m; ++i) {
      const double v = i + j * m < dense.size() ? dense[i + j * m] : 0.0;
      if (v != 0.0) {
        ir[k] = i;
        pr[k++] = v;
      }
    }
  }
  jc[n] = k;
  return a;
}

// Returns the elements as dense column-major doubles. Any class other than double gives that many
// zeros, and an empty array gives an empty vector.
std::vector<double> values(const mxArray* a) {
  const std::size_t n = mxGetNumberOfElements(a);
  std::vector<double> out(n, 0.0);
  if (a->class_id != mxDOUBLE_CLASS) return out;
  const auto* pr = static_cast<const double*>(a->real);
  // Each stored entry k of column j goes to row ir[k]; positions that are not stored stay 0.
  if (a->sparse) {
    const std::size_t m = a->dims[0];
    for (std::size_t j = 0; j < mxGetN(a); ++j) {
      for (mwIndex k = a->jc[j]; k < a->jc[j + 1]; ++k) out[a->ir[k] + j * m] = pr[k];
    }
  } else if (pr != nullptr) {
    std::copy_n(pr, n, out.begin());
  }
  return out;
}

std::string text(const mxArray* a) {
  // Any class other than char gives an empty string; otherwise the UTF-16 units are converted to
  // UTF-8.
  if (a->class_id != mxCHAR_CLASS) return {};
  return utf8(static_cast<const mxChar*>(a->real), mxGetNumberOfElements(a));
}

}  // namespace bipedkin::host

// ---------------------------------------------------------------------------
// The C interface

using namespace bipedkin::host;
using namespace bipedkin::host::detail;

extern "C" {

// The block is zeroed unless the running call has a fill value; in that case it is filled with the
// fill double, with any tail set to 0xff. During a call the block is listed in the call's blocks,
// so the boundary frees it unless mxFree or mxSetData removes it first.
void* mxMalloc(size_t n) {
  void* p = block_alloc(n, current == nullptr || !current->fill.has_value());
  if (current != nullptr) {
    ++current->allocations;
    if (current->fill) fill_doubles(p, n, *current->fill);
    current->blocks.push_back(p);
  }
  return p;
}

void* mxCalloc(size_t n, size_t size) {
  // Always zeroed, whatever the call's fill value is.
  void* p = block_alloc(n * size, true);
  if (current != nullptr) {
    ++current->allocations;
    current->blocks.push_back(p);
  }
  return p;
}

// A null pointer behaves as mxMalloc. Otherwise a new zeroed block receives min(new, old) bytes,
// so growth leaves zeros in the added part rather than the fill. The call's list swaps the old
// pointer for the new one before the old block is freed.
void* mxRealloc(void* ptr, size_t size) {
  if (ptr == nullptr) return mxMalloc(size);
  void* p = block_alloc(size, true);
  std::memcpy(p, ptr, std::min(size, header_of(ptr)->size));
  if (current != nullptr) {
    ++current->allocations;
    forget(current->blocks, ptr);
    current->blocks.push_back(p);
  }
  block_free(ptr);
  return p;
}

void mxFree(void* ptr) {
  if (ptr == nullptr) return;
  // Removed from the call's list first so the boundary does not free it again.
  if (current != nullptr) forget(current->blocks, ptr);
  block_free(ptr);
}

mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag) {
  // Negative sizes are clamped to 0; for example m = -3 gives an array with no rows.
  return numeric_array({static_cast<mwSize>(std::max(m, 0)), static_cast<mwSize>(std::max(n, 0))}, mxDOUBLE_CLASS,
                       flag);
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
  // The two sizes are used as given, without normalizing.
  return numeric_array({m, n}, mxDOUBLE_CLASS, flag);
}

mxArray* mxCreateDoubleScalar(double value) {
  // The count is 1, so a data block always exists and the value replaces any fill.
  mxArray* a = numeric_array({1, 1}, mxDOUBLE_CLASS, mxREAL);
  *static_cast<double*>(a->real) = value;
  return a;
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity flag) {
  return numeric_array({m, n}, classid, flag);
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag) {
  return numeric_array(normalized(ndim, dims), classid, flag);
}

// Logical data is 1 byte per element and always zero-filled, because data_block fills only double
// and single data.
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) { return numeric_array({m, n}, mxLOGICAL_CLASS, mxREAL); }

mxArray* mxCreateLogicalArray(mwSize ndim, const mwSize* dims) {
  return numeric_array(normalized(ndim, dims), mxLOGICAL_CLASS, mxREAL);
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
  mxArray* a = mxCreateLogicalMatrix(1, 1);
  *static_cast<mxLogical*>(a->real) = value;
  return a;
}

mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims) {
  return numeric_array(normalized(ndim, dims), mxCHAR_CLASS, mxREAL);
}

mxArray* mxCreateString(const char* text) {
  // A null text is read as an empty string.
  const std::vector<mxChar> chars = utf16(text != nullptr ? text : "");
  // An empty string gives a 0x0 array with no data block. Otherwise the array is 1xN, where N
  // counts UTF-16 units, so a character above U+FFFF takes two.
  mxArray* a = numeric_array({chars.empty() ? 0u : 1u, chars.size()}, mxCHAR_CLASS, mxREAL);
  if (!chars.empty()) std::memcpy(a->real, chars.data(), chars.size() * sizeof(mxChar));
  return a;
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag) {
  mxArray* a = new_array(mxDOUBLE_CLASS, {m, n});
  a->sparse = true;
  // nzmax is at least 1, so ir, pr and pi are never null even with no nonzeros.
  a->nzmax = std::max<mwSize>(nzmax, 1);
  // The blocks are not put on the call's block list: they belong to the array, and destroy frees
  // them. They are always zeroed and never filled.
  a->real = block_alloc(a->nzmax * sizeof(double), true);
  if (flag == mxCOMPLEX) {
    a->complex = true;
    a->imag = block_alloc(a->nzmax * sizeof(double), true);
  }
  a->ir = static_cast<mwIndex*>(block_alloc(a->nzmax * sizeof(mwIndex), true));
  // jc has n + 1 entries, all zero, which means every column is empty.
  a->jc = static_cast<mwIndex*>(block_alloc((n + 1) * sizeof(mwIndex), true));
  return a;
}

mxArray* mxCreateSparseLogicalMatrix(mwSize m, mwSize n, mwSize nzmax) {
  // The double block is swapped for one of mxLogical entries of the same capacity, and ir and jc
  // are kept.
  mxArray* a = mxCreateSparse(m, n, nzmax, mxREAL);
  block_free(a->real);
  a->class_id = mxLOGICAL_CLASS;
  a->real = block_alloc(a->nzmax * sizeof(mxLogical), true);
  return a;
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames) {
  return container(mxSTRUCT_CLASS, {m, n}, nfields, fieldnames);
}

mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames) {
  return container(mxSTRUCT_CLASS, normalized(ndim, dims), nfields, fieldnames);
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return container(mxCELL_CLASS, {m, n}, 0, nullptr); }

mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims) {
  return container(mxCELL_CLASS, normalized(ndim, dims), 0, nullptr);
}

// Makes a deep copy in which each block is copied byte for byte using the size recorded in its
// header. Only the top copy stays on the running call's list.
mxArray* mxDuplicateArray(const mxArray* in) {
  if (in == nullptr) return nullptr;
  mxArray* a = new_array(in->class_id, in->dims);
  a->complex = in->complex;
  a->sparse = in->sparse;
  a->nzmax = in->nzmax;
  a->field_names = in->field_names;
  auto copy = [](const void* p) -> void* {
    if (p == nullptr) return nullptr;
    const std::size_t size = header_of(const_cast<void*>(p))->size;
    void* q = block_alloc(size, false);
    std::memcpy(q, p, size);
    return q;
  };
  a->real = copy(in->real);
  a->imag = copy(in->imag);
  a->ir = static_cast<mwIndex*>(copy(in->ir));
  a->jc = static_cast<mwIndex*>(copy(in->jc));
  a->elements.reserve(in->elements.size());
  for (const mxArray* e : in->elements) {
    // Each child copy is registered on its creation and then adopted straight away, so it belongs
    // to the new parent; null children stay null.
    mxArray* d = e != nullptr ? mxDuplicateArray(e) : nullptr;
    adopt(d);
    a->elements.push_back(d);
  }
  return a;
}

void mxDestroyArray(mxArray* array) { destroy(array); }

// The row count is the first dimension.
mwSize mxGetM(const mxArray* a) { return a->dims[0]; }

// Multiplies every dimension after the first; for example {2, 3, 4} gives 12.
mwSize mxGetN(const mxArray* a) {
  return std::accumulate(a->dims.begin() + 1, a->dims.end(), mwSize{1}, std::multiplies<>());
}

mwSize mxGetNumberOfDimensions(const mxArray* a) { return a->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims.data(); }
size_t mxGetNumberOfElements(const mxArray* a) { return count_of(a->dims); }
size_t mxGetElementSize(const mxArray* a) { return element_size(a->class_id); }
bool mxIsEmpty(const mxArray* a) { return mxGetNumberOfElements(a) == 0; }

int mxSetDimensions(mxArray* a, const mwSize* dims, mwSize ndim) {
  // Only the shape changes: the data block is left as it is and this always returns 0.
  a->dims = normalized(ndim, dims);
  return 0;
}

// Changes only the first dimension.
void mxSetM(mxArray* a, mwSize m) { a->dims[0] = m; }

// Collapses any higher dimensions into a two-dimensional shape before setting the second one.
void mxSetN(mxArray* a, mwSize n) {
  a->dims.resize(2);
  a->dims[1] = n;
}

mxClassID mxGetClassID(const mxArray* a) { return a->class_id; }

const char* mxGetClassName(const mxArray* a) {
  switch (a->class_id) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxFUNCTION_CLASS: return "function_handle";
    default: return "unknown";
  }
}

bool mxIsDouble(const mxArray* a) { return a->class_id == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray* a) { return a->class_id == mxSINGLE_CLASS; }
bool mxIsNumeric(const mxArray* a) { return is_numeric_class(a->class_id); }
bool mxIsLogical(const mxArray* a) { return a->class_id == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray* a) { return a->class_id == mxCHAR_CLASS; }
bool mxIsStruct(const mxArray* a) { return a->class_id == mxSTRUCT_CLASS; }
bool mxIsCell(const mxArray* a) { return a->class_id == mxCELL_CLASS; }
bool mxIsInt8(const mxArray* a) { return a->class_id == mxINT8_CLASS; }
bool mxIsUint8(const mxArray* a) { return a->class_id == mxUINT8_CLASS; }
bool mxIsInt16(const mxArray* a) { return a->class_id == mxINT16_CLASS; }
bool mxIsUint16(const mxArray* a) { return a->class_id == mxUINT16_CLASS; }
bool mxIsInt32(const mxArray* a) { return a->class_id == mxINT32_CLASS; }
bool mxIsUint32(const mxArray* a) { return a->class_id == mxUINT32_CLASS; }
bool mxIsInt64(const mxArray* a) { return a->class_id == mxINT64_CLASS; }
bool mxIsUint64(const mxArray* a) { return a->class_id == mxUINT64_CLASS; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }

// Returns null for any class other than double, including a sparse logical array.
double* mxGetPr(const mxArray* a) { return a->class_id == mxDOUBLE_CLASS ? static_cast<double*>(a->real) : nullptr; }
double* mxGetPi(const mxArray* a) { return a->class_id == mxDOUBLE_CLASS ? static_cast<double*>(a->imag) : nullptr; }
void* mxGetData(const mxArray* a) { return a->real; }
void* mxGetImagData(const mxArray* a) { return a->imag; }

// The block passes to the array. The array's previous block is not freed
// here: like any unattached block it is freed with the running call, or by
// the caller through mxFree.
void mxSetData(mxArray* a, void* data) {
  // The block being replaced goes onto the call's list, so the boundary frees it.
  if (a->real != nullptr && current != nullptr) current->blocks.push_back(a->real);
  // The new block comes off the call's list so the boundary does not free it while the array still
  // uses it. Outside a call neither list changes.
  if (data != nullptr && current != nullptr) forget(current->blocks, data);
  a->real = data;
}

mxLogical* mxGetLogicals(const mxArray* a) {
  return a->class_id == mxLOGICAL_CLASS ? static_cast<mxLogical*>(a->real) : nullptr;
}

mxChar* mxGetChars(const mxArray* a) { return a->class_id == mxCHAR_CLASS ? static_cast<mxChar*>(a->real) : nullptr; }

double mxGetScalar(const mxArray* a) {
  // Reads only the first element, converted to double; an empty array or one without data gives 0.
  if (a->real == nullptr || mxGetNumberOfElements(a) == 0) return 0.0;
  switch (a->class_id) {
    case mxDOUBLE_CLASS: return *static_cast<const double*>(a->real);
    case mxSINGLE_CLASS: return *static_cast<const float*>(a->real);
    case mxINT8_CLASS: return *static_cast<const std::int8_t*>(a->real);
    case mxUINT8_CLASS: return *static_cast<const std::uint8_t*>(a->real);
    case mxINT16_CLASS: return *static_cast<const std::int16_t*>(a->real);
    case mxUINT16_CLASS: return *static_cast<const std::uint16_t*>(a->real);
    case mxINT32_CLASS: return *static_cast<const std::int32_t*>(a->real);
    case mxUINT32_CLASS: return *static_cast<const std::uint32_t*>(a->real);
    // An int64 or uint64 value beyond 2^53 in magnitude is rounded to the nearest double.
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const std::int64_t*>(a->real));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const std::uint64_t*>(a->real));
    // Any nonzero logical gives 1.0.
    case mxLOGICAL_CLASS: return *static_cast<const mxLogical*>(a->real) ? 1.0 : 0.0;
    case mxCHAR_CLASS: return *static_cast<const mxChar*>(a->real);
    default: return 0.0;
  }
}

mwIndex* mxGetIr(const mxArray* a) { return a->ir; }
mwIndex* mxGetJc(const mxArray* a) { return a->jc; }
mwSize mxGetNzmax(const mxArray* a) { return a->nzmax; }

// The buffer comes from mxMalloc, so during a call it is freed at the boundary unless the caller
// frees it earlier with mxFree. Any class other than char gives null.
char* mxArrayToString(const mxArray* a) {
  if (a->class_id != mxCHAR_CLASS) return nullptr;
  const std::string s = text(a);
  auto* out = static_cast<char*>(mxMalloc(s.size() + 1));
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

int mxGetNumberOfFields(const mxArray* a) { return static_cast<int>(a->field_names.size()); }

const char* mxGetFieldNameByNumber(const mxArray* a, int field) {
  // An out-of-range number gives null; otherwise the pointer refers to the array's own name
  // storage.
  if (field < 0 || field >= mxGetNumberOfFields(a)) return nullptr;
  return a->field_names[static_cast<std::size_t>(field)].c_str();
}

int mxGetFieldNumber(const mxArray* a, const char* name) {
  // Returns the first exact match, or -1 if there is none. Passed on, -1 makes the getters return
  // null and the setters do nothing.
  for (std::size_t i = 0; i < a->field_names.size(); ++i) {
    if (a->field_names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Example: with 2 fields, element 3 and field 1 are in slot 3 * 2 + 1 = 7. Out-of-range input, or
// an array that is not a struct, gives null.
mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field) {
  if (a->class_id != mxSTRUCT_CLASS || field < 0 || field >= mxGetNumberOfFields(a) ||
      index >= mxGetNumberOfElements(a)) {
    return nullptr;
  }
  return a->elements[index * a->field_names.size() + static_cast<std::size_t>(field)];
}

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name) {
  return mxGetFieldByNumber(a, index, mxGetFieldNumber(a, name));
}

void mxSetFieldByNumber(mxArray* a, mwIndex index, int field, mxArray* value) {
  if (a->class_id != mxSTRUCT_CLASS || field < 0 || field >= mxGetNumberOfFields(a) ||
      index >= mxGetNumberOfElements(a)) {
    return;
  }
  mxArray*& slot = a->elements[index * a->field_names.size() + static_cast<std::size_t>(field)];
  // The old value is not destroyed but handed to the call boundary. Releasing before adopting
  // matters when value is already in the slot: release lists it, and adopt takes it straight back,
  // so it stays owned by the struct.
  release(slot);
  adopt(value);
  slot = value;
}

void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value) {
  mxSetFieldByNumber(a, index, mxGetFieldNumber(a, name), value);
}

mxArray* mxGetCell(const mxArray* a, mwIndex index) {
  // Bounds are checked against the cell's slot count.
  if (a->class_id != mxCELL_CLASS || index >= a->elements.size()) return nullptr;
  return a->elements[index];
}

void mxSetCell(mxArray* a, mwIndex index, mxArray* value) {
  if (a->class_id != mxCELL_CLASS || index >= a->elements.size()) return;
  // Replaces the slot the same way as mxSetFieldByNumber: the old value goes to the call boundary
  // and the new one belongs to the cell.
  release(a->elements[index]);
  adopt(value);
  a->elements[index] = value;
}

}  // extern "C"
