// The shell icon of a file as PNG, over the Windows shell and GDI+.
//
// The shell's jumbo image list gives every file's icon at 256 by 256 pixels.
// A 32-bit icon keeps its own alpha: its colour bitmap is read through GDI+
// in the bitmap's own format (which GDI+ reports without alpha but whose
// fourth byte is the icon's alpha), cropped to the content square, and
// encoded as 32-bit ARGB. Any other icon goes through GDI+'s icon
// conversion, which takes transparency from the mask.
#ifndef _WIN32
#error "shell_icon_win32.cpp belongs to the Win32 backend"
#endif

#include "platform/win32/windows_headers.h"
// The headers below need the full COM and shell declarations that the lean
// <windows.h> leaves out.
#include <commctrl.h>
#include <commoncontrols.h>
#include <gdiplus.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/icon_content.h"
#include "platform/shell_icon.h"

namespace tsb {

namespace {

namespace gp = Gdiplus::DllExports;

using Gdiplus::GpBitmap;
using Gdiplus::GpImage;
using Gdiplus::Ok;

// {46EB5926-582E-4017-9FDF-E8998DAA0950}, spelled out so that no import
// library has to provide it.
constexpr IID kIidImageList = {
    0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
constexpr int kShilJumbo = 4;
constexpr UINT kFileInfoFlags = SHGFI_SYSICONINDEX | SHGFI_ICON;  // 0x4100
constexpr Gdiplus::PixelFormat kFormat32bppArgb = 0x26200A;
constexpr UINT kLockRead = 1;

// GDI+ is started once for the life of the process and never shut down: a
// shutdown from a library that the host may unload at any time could race
// other users of GDI+ in the host. The one-time flag is therefore
// process-wide by nature, not state of the plug-in's objects.
//
// Before anything else the converting thread loads the common controls and
// the display driver itself (a memory DC needs it). A thread that loads the
// common controls holds the loader lock while their start-up draws on the
// display driver; a thread that opens the first DC at that moment holds the
// driver and waits for the loader lock. Loading both here, in that order on
// one thread, leaves no such pair of waits for a later call to step into.
// GDI+ is started without its background thread (it would handle only
// window messages, which the plug-in has none of); so it adds no thread that
// loads libraries of its own at start-up, and none that outlives the plug-in.
// Its notification hook is not installed, since no message loop here needs
// it.
void StartGdiplusOnce() {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  BOOL pending = FALSE;
  if (!::InitOnceBeginInitialize(&once, 0, &pending, nullptr)) return;
  if (!pending) return;
  // Kept loaded for the life of the process, like GDI+ itself.
  ::LoadLibraryW(L"comctl32.dll");
  if (HDC dc = ::CreateCompatibleDC(nullptr); dc != nullptr) ::DeleteDC(dc);
  Gdiplus::GdiplusStartupInput input;  // version 1, no callback
  input.SuppressBackgroundThread = TRUE;
  Gdiplus::GdiplusStartupOutput output;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, &output);
  ::InitOnceComplete(&once, 0, nullptr);
}

// COM on the calling thread for the duration of one call.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitialize(nullptr)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// One reference to a COM object, released with the holder.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (ptr_ != nullptr) ptr_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T** put() { return &ptr_; }
  void** putVoid() { return reinterpret_cast<void**>(&ptr_); }

 private:
  T* ptr_ = nullptr;
};

// The icon, bitmap and GDI+ image kinds of win32::ScopedObject.
struct IconTraits {
  using Handle = HICON;
  static HICON None() { return nullptr; }
  static bool IsValid(HICON icon) { return icon != nullptr; }
  static void Close(HICON icon) { ::DestroyIcon(icon); }
};

struct BitmapTraits {
  using Handle = HBITMAP;
  static HBITMAP None() { return nullptr; }
  static bool IsValid(HBITMAP bitmap) { return bitmap != nullptr; }
  static void Close(HBITMAP bitmap) { ::DeleteObject(bitmap); }
};

struct GdiplusBitmapTraits {
  using Handle = GpBitmap*;
  static GpBitmap* None() { return nullptr; }
  static bool IsValid(GpBitmap* bitmap) { return bitmap != nullptr; }
  static void Close(GpBitmap* bitmap) { gp::GdipDisposeImage(bitmap); }
};

using ScopedIcon = win32::ScopedObject<IconTraits>;
using ScopedBitmap = win32::ScopedObject<BitmapTraits>;
using GdiplusBitmap = win32::ScopedObject<GdiplusBitmapTraits>;

// Read access to a rectangle of a GDI+ bitmap, unlocked with the holder. The
// pixel view is only meaningful when `locked()`.
class BitmapLock {
 public:
  BitmapLock(GpBitmap* bitmap, INT width, INT height, Gdiplus::PixelFormat format)
      : bitmap_(bitmap) {
    Gdiplus::GpRect rect(0, 0, width, height);
    std::memset(&data_, 0, sizeof data_);
    locked_ = gp::GdipBitmapLockBits(bitmap_, &rect, kLockRead, format, &data_) == Ok;
  }
  ~BitmapLock() {
    if (locked_) gp::GdipBitmapUnlockBits(bitmap_, &data_);
  }
  BitmapLock(const BitmapLock&) = delete;
  BitmapLock& operator=(const BitmapLock&) = delete;

  bool locked() const { return locked_; }
  const Gdiplus::BitmapData& data() const { return data_; }

 private:
  GpBitmap* bitmap_;
  Gdiplus::BitmapData data_;
  bool locked_ = false;
};

bool EqualsIgnoreAsciiCaseWide(const WCHAR* a, const wchar_t* b) {
  if (a == nullptr) return false;
  auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

bool FindPngEncoder(CLSID& clsid) {
  UINT count = 0;
  UINT bytes = 0;
  if (gp::GdipGetImageEncodersSize(&count, &bytes) != Ok || bytes == 0) return false;
  std::vector<Gdiplus::ImageCodecInfo> encoders(bytes / sizeof(Gdiplus::ImageCodecInfo) + 1);
  if (gp::GdipGetImageEncoders(count, bytes, encoders.data()) != Ok) return false;
  // The list is followed by the texts it points to, all inside `bytes`.
  UINT fits = std::min<UINT>(count, bytes / sizeof(Gdiplus::ImageCodecInfo));
  for (UINT i = 0; i < fits; ++i) {
    if (EqualsIgnoreAsciiCaseWide(encoders[i].MimeType, L"image/png")) {
      clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

// Encodes `image` as PNG into `png` through a stream over global memory.
bool SaveAsPng(GpBitmap* image, std::string& png) {
  CLSID encoder;
  if (!FindPngEncoder(encoder)) return false;

  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, 0);
  if (memory == nullptr) return false;
  ComRef<IStream> stream;
  if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, stream.put()))) {
    ::GlobalFree(memory);
    return false;
  }
  // From here on the stream owns the block and frees it when released.
  if (gp::GdipSaveImageToStream(image, stream.get(), &encoder, nullptr) != Ok) return false;

  // The stream may have moved its block while growing; ask it for the current
  // one. The block can be larger than what was written, so only the stream's
  // own size is taken.
  HGLOBAL block = nullptr;
  if (FAILED(::GetHGlobalFromStream(stream.get(), &block)) || block == nullptr) return false;
  SIZE_T size = ::GlobalSize(block);
  STATSTG stat;
  std::memset(&stat, 0, sizeof stat);
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart < size) {
    size = static_cast<SIZE_T>(stat.cbSize.QuadPart);
  }
  if (size == 0) return false;
  const void* bytes = ::GlobalLock(block);
  if (bytes == nullptr) return false;
  png.assign(static_cast<const char*>(bytes), size);
  ::GlobalUnlock(block);
  return true;
}

// Keeps a 32-bit colour bitmap's alpha: the content square of the bitmap,
// its four bytes per pixel taken unchanged as ARGB.
bool AlphaIconToPng(HBITMAP colour, std::string& png) {
  GdiplusBitmap source;
  if (gp::GdipCreateBitmapFromHBITMAP(colour, nullptr, source.put()) != Ok) return false;
  UINT width = 0;
  UINT height = 0;
  if (gp::GdipGetImageWidth(reinterpret_cast<GpImage*>(source.get()), &width) != Ok ||
      gp::GdipGetImageHeight(reinterpret_cast<GpImage*>(source.get()), &height) != Ok ||
      width == 0 || height == 0) {
    return false;
  }

  PixelRect keep;
  {
    BitmapLock whole(source.get(), static_cast<INT>(width), static_cast<INT>(height),
                     kFormat32bppArgb);
    if (!whole.locked()) return false;
    const Gdiplus::BitmapData& d = whole.data();
    keep = FindIconContentSquare(PixelView{static_cast<std::int32_t>(d.Width),
                                           static_cast<std::int32_t>(d.Height), d.Stride,
                                           static_cast<const std::uint8_t*>(d.Scan0)});
  }
  // The square never leaves the bitmap, even for one smaller than the jumbo
  // list's 256 pixels.
  keep.width = std::min(keep.width, static_cast<std::int32_t>(width));
  keep.height = std::min(keep.height, static_cast<std::int32_t>(height));

  Gdiplus::PixelFormat ownFormat = 0;
  if (gp::GdipGetImagePixelFormat(reinterpret_cast<GpImage*>(source.get()), &ownFormat) != Ok) {
    return false;
  }
  // Copy the kept rows out of the lock, so that the bitmap to encode owns its
  // pixels instead of pointing into memory that GDI+ may free at unlock.
  std::vector<std::uint8_t> pixels;
  INT stride = keep.width * 4;
  {
    BitmapLock part(source.get(), keep.width, keep.height, ownFormat);
    if (!part.locked()) return false;
    const Gdiplus::BitmapData& d = part.data();
    if (d.Width < static_cast<UINT>(keep.width) || d.Height < static_cast<UINT>(keep.height) ||
        Gdiplus::GetPixelFormatSize(d.PixelFormat) != 32) {
      return false;
    }
    pixels.resize(static_cast<std::size_t>(stride) * keep.height);
    for (INT y = 0; y < keep.height; ++y) {
      const auto* row =
          static_cast<const std::uint8_t*>(d.Scan0) + static_cast<std::ptrdiff_t>(y) * d.Stride;
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * stride, row,
                  static_cast<std::size_t>(stride));
    }
  }

  GdiplusBitmap image;
  if (gp::GdipCreateBitmapFromScan0(keep.width, keep.height, stride, kFormat32bppArgb,
                                    pixels.data(), image.put()) != Ok) {
    return false;
  }
  return SaveAsPng(image.get(), png);
}

// Converts an icon handle (which stays the caller's) to PNG.
bool IconToPng(HICON icon, std::string& png) {
  if (icon == nullptr) return false;
  ICONINFO info;
  std::memset(&info, 0, sizeof info);
  if (!::GetIconInfo(icon, &info)) return false;
  ScopedBitmap colour(info.hbmColor);
  ScopedBitmap mask(info.hbmMask);

  BITMAP bitmap;
  std::memset(&bitmap, 0, sizeof bitmap);
  if (colour.get() != nullptr &&
      ::GetObjectW(colour.get(), sizeof bitmap, &bitmap) == sizeof bitmap &&
      bitmap.bmBitsPixel == 32) {
    return AlphaIconToPng(colour.get(), png);
  }

  GdiplusBitmap image;
  if (gp::GdipCreateBitmapFromHICON(icon, image.put()) != Ok) return false;
  return SaveAsPng(image.get(), png);
}

// One conversion at a time: the shell's image lists and GDI+'s codecs are
// shared by the whole process, and concurrent first uses of them give
// different pictures for the same file (or never return, under Wine). The
// lock is statically initialised, so it is process-wide by nature like GDI+
// itself; conversions are rare, as their results are cached.
SRWLOCK gConversionLock = SRWLOCK_INIT;

class ConversionTurn {
 public:
  ConversionTurn() { ::AcquireSRWLockExclusive(&gConversionLock); }
  ~ConversionTurn() { ::ReleaseSRWLockExclusive(&gConversionLock); }
  ConversionTurn(const ConversionTurn&) = delete;
  ConversionTurn& operator=(const ConversionTurn&) = delete;
};

}  // namespace

bool GetFileIconPng(std::u16string_view path, std::string& png) {
  ConversionTurn turn;
  StartGdiplusOnce();
  ComApartment com;

  ComRef<IImageList> list;
  if (FAILED(::SHGetImageList(kShilJumbo, kIidImageList, list.putVoid())) ||
      list.get() == nullptr) {
    return false;
  }

  std::wstring systemPath = win32::ToSystem(path);
  SHFILEINFOW fileInfo;
  std::memset(&fileInfo, 0, sizeof fileInfo);
  ::SHGetFileInfoW(systemPath.c_str(), 0, &fileInfo, sizeof fileInfo, kFileInfoFlags);
  if (fileInfo.hIcon != nullptr) ::DestroyIcon(fileInfo.hIcon);

  HICON handle = nullptr;
  list->GetIcon(fileInfo.iIcon, ILD_TRANSPARENT, &handle);
  ScopedIcon icon(handle);
  if (icon.get() == nullptr) return false;

  std::string out;
  if (!IconToPng(icon.get(), out)) return false;
  png = std::move(out);
  return true;
}

}  // namespace tsb
