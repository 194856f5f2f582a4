/*
 * Drives the installer's pages in one Win32 window, using Unicode controls where the system has
 * them and ANSI controls otherwise, with text converted through the code page of the language's
 * charset. The frame (title, notice, Back/Next/Cancel) stays for the life of the window; each page
 * puts its controls in body_, which ClearBody destroys when the next page begins. A page is built
 * by BeginPage and then runs its own message loop until OnCommand sets pressed_. During
 * installation, mode_ changes how commands are read, and the engine's callbacks update progress_
 * and call Pump, which never blocks. Open has to come before any control is added, because
 * controls are children of window_ and use its fonts.
 */
#include "uiplugins/wizard/Wizard.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>

namespace tessaly::wiz {

namespace {

using pages::Page;

// Registered by the first Open and unregistered in the destructor.
constexpr char kWindowClass[] = "TessalyWizard";
// The manifest that asks for the common controls with visual styles (wizard.rc).
constexpr WORD kManifestResource = 2;
// A feature's box was ticked or cleared: the engine is asked once the control has drawn it.
constexpr UINT kFeatureToggled = WM_APP + 1;

// Control IDs: Next and Cancel are the dialog manager's own, so that Enter and Escape reach them.
constexpr int kIdNext = IDOK;
constexpr int kIdCancel = IDCANCEL;
constexpr int kIdBack = 100;
constexpr int kIdList = 200;
constexpr int kIdEdit = 201;
constexpr int kIdCheck = 202;
constexpr int kIdTree = 203;
constexpr int kIdBrowse = 204;
constexpr int kIdRestartNow = 205;
constexpr int kIdRestartLater = 206;
// Answer i uses ID 300 + i; OnCommand subtracts kIdFirstAnswer to find its row in
// pages::kConflictAnswers.
constexpr int kIdFirstAnswer = 300;  // the four answers to a version conflict

// The window's layout in pixels (client area).
constexpr int kWidth = 500;
constexpr int kHeight = 360;
constexpr int kMargin = 16;
constexpr int kBodyTop = 56;
// 500 - 2 * 16 = 468 pixels.
constexpr int kBodyWidth = kWidth - 2 * kMargin;
constexpr int kNoticeTop = 282;
constexpr int kButtonTop = 322;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 25;

// The charsets written right to left, and the code page of a charset.
bool WrittenRightToLeft(int charset) { return charset == HEBREW_CHARSET || charset == ARABIC_CHARSET; }

// DEFAULT_CHARSET, and any charset Windows cannot translate, fall back to the ANSI code page.
// TCI_SRCCHARSET takes the charset value in the pointer argument itself, which explains the casts.
UINT CodePageOf(int charset) {
  CHARSETINFO info{};
  if (charset == DEFAULT_CHARSET ||
      !::TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(charset)), &info,
                              TCI_SRCCHARSET)) {
    return CP_ACP;
  }
  return info.ciACP;
}

// Only plain decimal digits count; an empty text, a sign or any other character gives the
// fallback. For example "177" gives 177, and "-1" gives fallback. The check stops values from
// growing beyond roughly a million.
int ToInt(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > 100000) return fallback;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The first call measures and the second fills. A failed conversion measures 0 and gives an empty
// string.
std::wstring Widen(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Same two-step conversion as Widen, in the other direction.
std::string Narrow(const std::wstring& text, UINT codePage) {
  if (text.empty()) return {};
  const int length = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

// Line breaks as edit controls and statics want them.
std::string WithCrLf(const std::string& text) {
  // For example, "a\nb" becomes "a\r\nb".
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The Wizard pointer arrives with WM_NCCREATE from the last argument of CreateWindowEx and is kept
// in GWLP_USERDATA. Messages that come before it go to the default procedure of the matching
// character set.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* wizard = reinterpret_cast<Wizard*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    wizard = static_cast<Wizard*>(create->lpCreateParams);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(wizard));
  }
  if (wizard != nullptr) return wizard->Handle(window, message, wParam, lParam);
  return ::IsWindowUnicode(window) ? ::DefWindowProcW(window, message, wParam, lParam)
                                   : ::DefWindowProcA(window, message, wParam, lParam);
}

// Read-only texts (the licence, the summary) keep the keys the dialog manager moves with: Tab goes
// on to the next control and Enter presses the default button, as in any other field.
LRESULT CALLBACK ReadOnlyTextProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  // KeepDialogKeys left the control's own procedure here.
  const auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(control, GWLP_USERDATA));
  const bool wide = ::IsWindowUnicode(control) != 0;
  const LRESULT result = wide ? ::CallWindowProcW(original, control, message, wParam, lParam)
                              : ::CallWindowProcA(original, control, message, wParam, lParam);
  // Without these flags, IsDialogMessage keeps Tab and Enter for itself instead of passing them to
  // the edit control.
  if (message == WM_GETDLGCODE) return result & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
  return result;
}

// Subclasses the control, keeping its old procedure in GWLP_USERDATA. Call it once per control: a
// second call would store ReadOnlyTextProcedure as the original.
void KeepDialogKeys(HWND control) {
  if (control == nullptr) return;
  LONG_PTR original;
  if (::IsWindowUnicode(control)) {
    original = ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReadOnlyTextProcedure));
  } else {
    original = ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReadOnlyTextProcedure));
  }
  ::SetWindowLongPtrA(control, GWLP_USERDATA, original);
}

// The activation-context calls, which Windows 95, 98 and NT 4 lack: bound at run time.
using CreateActCtxFn = HANDLE(WINAPI*)(const ACTCTXA*);
using ActivateActCtxFn = BOOL(WINAPI*)(HANDLE, ULONG_PTR*);
using DeactivateActCtxFn = BOOL(WINAPI*)(DWORD, ULONG_PTR);
using ReleaseActCtxFn = void(WINAPI*)(HANDLE);

// Gives null when kernel32 lacks the export, so every caller tests the result before calling it.
template <typename Function>
Function Kernel(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}

}  // namespace

// Built on first use and shared afterwards. The listed texts override the terminal's wording; "&"
// marks the access key of a button.
pages::TextCatalog& Texts() {
  // The wizard names buttons and mouse actions where the terminal names keys.
  static pages::TextCatalog catalog(
      "Wiz", "Wizard",
      {{Text::kBack, "< &Back"},
       {Text::kNext, "&Next >"},
       {Text::kInstall, "&Install"},
       {Text::kFinish, "&Finish"},
       {Text::kLicenseText, "Read the agreement. You must accept it to install %AppName%."},
       {Text::kLicenseAccept, "I &accept the agreement"},
       {Text::kTypeText, "Choose how to install %AppName%."},
       {Text::kFeaturesText, "Tick the features to install."},
       {Text::kFolderText, "%AppName% will be installed in this folder. Type another one, or choose Browse."},
       {Text::kProgressHint, ""},
       {Text::kFinishHint, "Choose Finish to close."},
       {Text::kConflictKeep, "&1  Keep the file on this computer"},
       {Text::kConflictReplace, "&2  Replace it"},
       {Text::kConflictKeepAll, "&3  Keep all such files"},
       {Text::kConflictReplaceAll, "&4  Replace all such files"},
       {Text::kRestartNow, "Restart &now"},
       {Text::kRestartLater, "Restart &later"}});
  return catalog;
}

// A set high bit of GetVersion means Windows 95, 98 or Me, so wide_ stays false there. The
// activation context comes from manifest resource 2 of this module and stays active until the
// destructor, so every window created afterwards uses the styled common controls.
Wizard::Wizard(HINSTANCE module, EngineLink& engine, pages::Settings settings)
    : module_(module), engine_(engine), model_(engine, std::move(settings)) {
  // Windows 95, 98 and Me have the ANSI controls only.
  wide_ = (::GetVersion() & 0x80000000u) == 0;
  // Has to run before any tree view or progress bar is created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (const auto create = Kernel<CreateActCtxFn>("CreateActCtxA")) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(module_, path, MAX_PATH);
    ACTCTXA context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    context.lpSource = path;
    context.hModule = module_;
    context.lpResourceName = MAKEINTRESOURCEA(kManifestResource);
    // On failure this gives INVALID_HANDLE_VALUE, and nothing is activated.
    activation_ = create(&context);
    const auto activate = Kernel<ActivateActCtxFn>("ActivateActCtx");
    if (activation_ != INVALID_HANDLE_VALUE && activate != nullptr) {
      activate(activation_, &activationCookie_);
    }
  }
}

// The window is closed first so that no control still uses the fonts when they are deleted. The
// context is deactivated with the cookie ActivateActCtx returned, and then released.
Wizard::~Wizard() {
  Close();
  if (font_ != nullptr) ::DeleteObject(font_);
  if (bold_ != nullptr) ::DeleteObject(bold_);
  if (activation_ != INVALID_HANDLE_VALUE) {
    if (const auto deactivate = Kernel<DeactivateActCtxFn>("DeactivateActCtx")) {
      deactivate(0, activationCookie_);
    }
    if (const auto release = Kernel<ReleaseActCtxFn>("ReleaseActCtx")) release(activation_);
  }
  if (wide_) {
    ::UnregisterClassW(Widen(kWindowClass, CP_ACP).c_str(), module_);
  } else {
    ::UnregisterClassA(kWindowClass, module_);
  }
}

// ---------------------------------------------------------------------------------------------
// The window

void Wizard::ApplyLanguage() {
  // The engine's Charset variable gives, for example, 177 (HEBREW_CHARSET), which maps to code
  // page 1255 and to right-to-left reading, unless the RightToLeft setting says otherwise.
  const int charset = ToInt(engine_.Variable("Charset"), DEFAULT_CHARSET);
  codePage_ = CodePageOf(charset);
  const std::string order = Texts().Setting(engine_, "RightToLeft");
  // An empty setting decides by charset; otherwise only "1" means right to left.
  rightToLeft_ = order.empty() ? WrittenRightToLeft(charset) : order == "1";
  // The old fonts go; Open rebuilds every control that used them.
  if (font_ != nullptr) ::DeleteObject(font_);
  if (bold_ != nullptr) ::DeleteObject(bold_);
  NONCLIENTMETRICSA metrics{};
  // The size of the record Windows before Vista knows.
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  LOGFONTA face{};
  // If the system metrics cannot be read, the stock GUI font is used instead.
  if (::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
    face = metrics.lfMessageFont;
  } else {
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
  }
  // The charset is set so that the font picks glyphs for the language's script.
  face.lfCharSet = static_cast<BYTE>(charset);
  font_ = ::CreateFontIndirectA(&face);
  face.lfWeight = FW_BOLD;
  bold_ = ::CreateFontIndirectA(&face);
}

// Does nothing when the window exists and the language is unchanged. After a language change it
// rebuilds the frame in place; the first call creates the window.
void Wizard::Open() {
  if (window_ != nullptr && !languageChanged_) return;
  ApplyLanguage();
  languageChanged_ = false;
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW |
                        (rightToLeft_ ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
  if (window_ != nullptr) {
    // The window stays (and keeps the keyboard); its controls are made again in the new language,
    // mirrored when it is read right to left.
    ClearBody();
    // Body controls went with ClearBody; the frame controls are destroyed here so that AddFrame
    // can make them again.
    for (HWND control : {title_, notice_, back_, next_, cancel_, topLine_, bottomLine_}) {
      if (control != nullptr) ::DestroyWindow(control);
    }
    ::SetWindowLongA(window_, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    AddFrame();
    ::InvalidateRect(window_, nullptr, TRUE);
    return;
  }
  // A fixed-size window with no sizing border; AdjustWindowRectEx turns the 500 by 360 client area
  // into a frame size.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, kWidth, kHeight};
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the screen: with a screen 1024 pixels wide and a frame 506 wide, x is 259.
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // The engine supplies the large icon (0) and the small icon (1).
  const HICON icon = reinterpret_cast<HICON>(engine_.Send(CM_GETINSTALLICON, 0));
  const HICON small = reinterpret_cast<HICON>(engine_.Send(CM_GETINSTALLICON, 1));
  if (wide_) {
    const std::wstring name = Widen(kWindowClass, CP_ACP);
    WNDCLASSEXW windowClass{sizeof windowClass};
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = module_;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name.c_str();
    windowClass.hIcon = icon;
    windowClass.hIconSm = small;
    ::RegisterClassExW(&windowClass);
    // this is passed through so that WindowProcedure can bind the window to this Wizard at
    // WM_NCCREATE.
    window_ = ::CreateWindowExW(exStyle, name.c_str(), Widen(Say(Text::kTitle), codePage_).c_str(),
                                style, x, y, width, height, nullptr, nullptr, module_, this);
  } else {
    WNDCLASSEXA windowClass{sizeof windowClass};
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = module_;
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    windowClass.hIcon = icon;
    windowClass.hIconSm = small;
    ::RegisterClassExA(&windowClass);
    window_ = ::CreateWindowExA(exStyle, kWindowClass, Say(Text::kTitle).c_str(), style, x, y,
                                width, height, nullptr, nullptr, module_, this);
  }
  // window_ stays null, so each later wait loop ends at once with kCancel.
  if (window_ == nullptr) return;
  AddFrame();
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::SetForegroundWindow(window_);
}

// Buttons are laid out from the right: Cancel at 400, Next 10 pixels to its left at 306, and Back
// touching Next at 222.
void Wizard::AddFrame() {
  title_ = Add("STATIC", "", SS_LEFT | SS_NOPREFIX, kMargin, 14, kBodyWidth, 22);
  ::SendMessageA(title_, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), TRUE);
  topLine_ = Add("STATIC", "", SS_ETCHEDHORZ, 0, 44, kWidth, 2);
  notice_ = Add("STATIC", "", SS_LEFT | SS_NOPREFIX, kMargin, kNoticeTop, kBodyWidth, 28);
  bottomLine_ = Add("STATIC", "", SS_ETCHEDHORZ, 0, kButtonTop - 12, kWidth, 2);
  const int cancelX = kWidth - kMargin - kButtonWidth;
  const int nextX = cancelX - 10 - kButtonWidth;
  const int backX = nextX - kButtonWidth;
  back_ = Add("BUTTON", Say(Text::kBack), BS_PUSHBUTTON | WS_TABSTOP, backX, kButtonTop,
              kButtonWidth, kButtonHeight, kIdBack);
  next_ = Add("BUTTON", Say(Text::kNext), BS_DEFPUSHBUTTON | WS_TABSTOP, nextX, kButtonTop,
              kButtonWidth, kButtonHeight, kIdNext);
  cancel_ = Add("BUTTON", Say(Text::kCancel), BS_PUSHBUTTON | WS_TABSTOP, cancelX, kButtonTop,
                kButtonWidth, kButtonHeight, kIdCancel);
}

// window_ is cleared before DestroyWindow so that the WM_DESTROY handling and every wait loop
// already see the window as gone. body_ is emptied because the children are destroyed with their
// parent.
void Wizard::Close() {
  if (window_ == nullptr) return;
  body_.clear();
  const HWND window = window_;
  window_ = nullptr;
  ::DestroyWindow(window);
}

// Every control is a visible child of window_ and uses font_; the ID is passed in the menu
// argument, as child windows require.
HWND Wizard::Add(const char* className, const std::string& text, DWORD style, int x, int y,
                 int width, int height, int id, DWORD exStyle) {
  style |= WS_CHILD | WS_VISIBLE;
  if (rightToLeft_) exStyle |= WS_EX_RTLREADING;
  HWND control;
  const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  if (wide_) {
    control = ::CreateWindowExW(exStyle, Widen(className, CP_ACP).c_str(),
                                Widen(WithCrLf(text), codePage_).c_str(), style, x, y, width,
                                height, window_, menu, module_, nullptr);
  } else {
    control = ::CreateWindowExA(exStyle, className, WithCrLf(text).c_str(), style, x, y, width,
                                height, window_, menu, module_, nullptr);
  }
  if (control != nullptr) ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  return control;
}

// Listed in body_, so the next ClearBody removes it.
HWND Wizard::AddText(const std::string& text, int x, int y, int width, int height) {
  const HWND control = Add("STATIC", text, SS_LEFT | SS_NOPREFIX, x, y, width, height);
  body_.push_back(control);
  return control;
}

// systemCodePage is for paths and passwords, which use the system's ANSI code page rather than the
// language's.
void Wizard::SetText(HWND control, const std::string& text, bool systemCodePage) {
  if (control == nullptr) return;
  if (wide_) {
    ::SetWindowTextW(control, Widen(WithCrLf(text), systemCodePage ? CP_ACP : codePage_).c_str());
  } else {
    ::SetWindowTextA(control, WithCrLf(text).c_str());
  }
}

// One extra character for the terminator; the string is then cut to the count actually copied.
std::string Wizard::GetText(HWND control, bool systemCodePage) {
  if (control == nullptr) return {};
  if (wide_) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Narrow(text, systemCodePage ? CP_ACP : codePage_);
  }
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(control)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Wizard::AddListLine(const std::string& text) {
  if (wide_) {
    ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text, codePage_).c_str()));
  } else {
    ::SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// An empty text clears the notice without a beep.
void Wizard::Notice(const std::string& text) {
  SetText(notice_, text);
  if (!text.empty()) ::MessageBeep(MB_ICONEXCLAMATION);
}

// Modal and owned by window_. With defaultYes false, Enter answers No.
bool Wizard::Ask(const std::string& title, const std::string& question, bool defaultYes) {
  const UINT flags = MB_YESNO | MB_ICONQUESTION | (defaultYes ? MB_DEFBUTTON1 : MB_DEFBUTTON2) |
                     (rightToLeft_ ? MB_RTLREADING | MB_RIGHT : 0);
  int answer;
  if (wide_) {
    answer = ::MessageBoxW(window_, Widen(question, codePage_).c_str(),
                           Widen(title, codePage_).c_str(), flags);
  } else {
    answer = ::MessageBoxA(window_, question.c_str(), title.c_str(), flags);
  }
  return answer == IDYES;
}

bool Wizard::ConfirmCancel() { return Ask(Say(Text::kCancel), Say(Text::kCancelQuestion), false); }

// Every per-page handle is reset so that handlers such as OnNotify, ShowFreeSpace and DrawProgress
// find nullptr and do nothing on pages without those controls.
void Wizard::ClearBody() {
  for (const HWND control : body_) ::DestroyWindow(control);
  body_.clear();
  list_ = edit_ = check_ = tree_ = details_ = total_ = free_ = nullptr;
  fileText_ = fileBar_ = totalBar_ = status_ = program_ = restartNow_ = nullptr;
  items_.clear();
  SetText(notice_, "");
}

// Calls Open first so the window exists, or is rebuilt after a language change. It shows Back and
// Cancel again, since the conflict and finish pages hide them, and makes Next the default button.
void Wizard::BeginPage(Text title, bool canGoBack, Text nextLabel) {
  Open();
  ClearBody();
  const std::string heading = Say(title);
  SetText(title_, heading);
  // The window's title names the page, for the task bar and for those who drive the wizard.
  SetText(window_, Say(Text::kTitle) + " - " + heading);
  SetText(next_, Say(nextLabel));
  SetText(back_, Say(Text::kBack));
  SetText(cancel_, Say(Text::kCancel));
  ::ShowWindow(back_, SW_SHOW);
  ::ShowWindow(cancel_, SW_SHOW);
  ::EnableWindow(back_, canGoBack);
  ::EnableWindow(next_, TRUE);
  ::EnableWindow(cancel_, TRUE);
  ::SendMessageA(window_, DM_SETDEFID, kIdNext, 0);
}

// ---------------------------------------------------------------------------------------------
// Messages

bool Wizard::Dispatch(MSG& message) {
  // WM_QUIT is posted again so that the outer message loop sees it too; returning false ends the
  // caller's loop.
  if (message.message == WM_QUIT) {
    ::PostQuitMessage(static_cast<int>(message.wParam));
    return false;
  }
  // IsDialogMessage provides Tab, Enter, Escape and access keys. It relies on WS_EX_CONTROLPARENT
  // and on Handle answering DM_GETDEFID.
  const bool dialog = window_ != nullptr && (wide_ ? ::IsDialogMessageW(window_, &message)
                                                   : ::IsDialogMessageA(window_, &message));
  if (!dialog) {
    ::TranslateMessage(&message);
    if (wide_) {
      ::DispatchMessageW(&message);
    } else {
      ::DispatchMessageA(&message);
    }
  }
  return true;
}

// A nested modal loop. Cancel needs confirmation, and No resumes waiting. A closed window, a
// GetMessage error or WM_QUIT each count as kCancel.
Wizard::Choice Wizard::WaitForButton() {
  pressed_ = Choice::kNone;
  MSG message;
  while (pressed_ == Choice::kNone && window_ != nullptr) {
    const BOOL got = wide_ ? ::GetMessageW(&message, nullptr, 0, 0) : ::GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0 || !Dispatch(message)) return Choice::kCancel;
    // The check sits after Dispatch, so the question box opens outside the WM_COMMAND handling.
    if (pressed_ == Choice::kCancel && !ConfirmCancel()) pressed_ = Choice::kNone;
  }
  return window_ == nullptr ? Choice::kCancel : pressed_;
}

// Back and Cancel pass through unchecked. Next is repeated until accepted() agrees, with a notice
// and the focus moved to retry each time.
template <class Accepted>
Wizard::Choice Wizard::WaitForAccepted(Accepted accepted, Text refused, HWND retry) {
  for (;;) {
    const Choice choice = WaitForButton();
    if (choice != Choice::kNext || accepted()) return choice;
    Notice(Say(refused));
    ::SetFocus(retry);
  }
}

// Any button ends the wait, Cancel included, and no confirmation is asked. Setting mode_ to kPages
// makes OnCommand record the press.
void Wizard::WaitForAnyButton() {
  mode_ = Mode::kPages;
  pressed_ = Choice::kNone;
  MSG message;
  while (pressed_ == Choice::kNone && window_ != nullptr) {
    const BOOL got = wide_ ? ::GetMessageW(&message, nullptr, 0, 0) : ::GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0 || !Dispatch(message)) break;
  }
}

// Handles only the messages already queued. A Cancel that OnCommand recorded in cancelAsked_ is
// confirmed here, once the queue is empty. installationCancelled_ makes sure the engine is asked
// to abort only once.
void Wizard::Pump() {
  MSG message;
  while (window_ != nullptr &&
         (wide_ ? ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)
                : ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))) {
    if (!Dispatch(message)) break;
  }
  if (cancelAsked_) {
    cancelAsked_ = false;
    if (!installationCancelled_ && ConfirmCancel()) {
      installationCancelled_ = true;
      engine_.Send(CM_ABORTINSTALL);
      DrawProgress();
    }
  }
}

LRESULT Wizard::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case DM_GETDEFID: {
      // In conflict mode Enter presses the first answer; otherwise it presses Next.
      const int id = mode_ == Mode::kConflict ? kIdFirstAnswer : kIdNext;
      return MAKELRESULT(id, DC_HASDEFID);
    }
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY:
      OnNotify(reinterpret_cast<NMHDR*>(lParam));
      return 0;
    case kFeatureToggled:
      SyncFeature(reinterpret_cast<HTREEITEM>(lParam));
      return 0;
    case WM_CLOSE:
      // Closing the window goes through Cancel and its confirmation; the default handler never
      // gets WM_CLOSE, so the window is not destroyed here.
      OnCommand(kIdCancel, BN_CLICKED, nullptr);
      return 0;
    case WM_CTLCOLORSTATIC:
      // The notice stands out in red, the rest as the system draws it.
      if (reinterpret_cast<HWND>(lParam) == notice_) {
        // The default brush is kept; only the text colour changes.
        const LRESULT brush = wide_ ? ::DefWindowProcW(window, message, wParam, lParam)
                                    : ::DefWindowProcA(window, message, wParam, lParam);
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(192, 0, 0));
        return brush;
      }
      break;
    case WM_DESTROY:
      // A null window_ ends every wait loop and Pump.
      if (window == window_) window_ = nullptr;
      break;
    default:
      break;
  }
  return wide_ ? ::DefWindowProcW(window, message, wParam, lParam)
               : ::DefWindowProcA(window, message, wParam, lParam);
}

void Wizard::OnCommand(int id, int code, HWND control) {
  if (mode_ == Mode::kConflict) {
    // For example, ID 301 selects row 1 and stores that row's answer value.
    if (id >= kIdFirstAnswer && id < kIdFirstAnswer + static_cast<int>(pages::kConflictAnswers.size())) {
      conflictAnswer_ = pages::kConflictAnswers[static_cast<size_t>(id - kIdFirstAnswer)].second;
    } else if (id == kIdCancel) {
      cancelAsked_ = true;
    }
    return;
  }
  // While installing, only Cancel has an effect.
  if (mode_ == Mode::kInstalling) {
    if (id == kIdCancel) cancelAsked_ = true;
    return;
  }
  switch (id) {
    case kIdNext: pressed_ = Choice::kNext; return;
    case kIdBack:
      // A disabled Back is ignored, even when reached through its access key.
      if (::IsWindowEnabled(back_)) pressed_ = Choice::kBack;
      return;
    case kIdCancel: pressed_ = Choice::kCancel; return;
    case kIdCheck:
      if (code == BN_CLICKED && control == check_) {
        // The acceptance follows the box at once, so WaitForAccepted's check sees it.
        model_.licenseAccepted = ::SendMessageA(check_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (model_.licenseAccepted) SetText(notice_, "");
      }
      return;
    case kIdBrowse: Browse(); return;
    case kIdEdit:
      // The free space is refreshed as the folder is typed.
      if (code == EN_CHANGE && page_ == Page::kFolder) ShowFreeSpace();
      return;
    case kIdList:
      if (code == LBN_SELCHANGE && page_ == Page::kInstallType) {
        // A refused choice puts the selection back on chosenType_ and shows a notice; the details
        // always describe the type actually chosen.
        const LRESULT selected = ::SendMessageA(list_, LB_GETCURSEL, 0, 0);
        if (selected < 0 || static_cast<size_t>(selected) >= types_.size() ||
            static_cast<size_t>(selected) == chosenType_) {
          return;
        }
        if (model_.ChooseInstallType(types_[static_cast<size_t>(selected)].id)) {
          chosenType_ = static_cast<size_t>(selected);
          SetText(notice_, "");
        } else {
          ::SendMessageA(list_, LB_SETCURSEL, chosenType_, 0);
          Notice(Say(Text::kRefused));
        }
        SetText(details_, types_[chosenType_].description);
      }
      return;
    default: return;
  }
}

void Wizard::OnNotify(NMHDR* header) {
  // Only notifications from the current page's tree are handled.
  if (header == nullptr || header->hwndFrom != tree_ || tree_ == nullptr) return;
  switch (header->code) {
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: ShowFeatureDetails(); break;
    case TVN_KEYDOWN:
      // Space toggles the box itself. The message is posted so that SyncFeature reads the box
      // after the tree has changed it.
      if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_SPACE) {
        const auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
        ::PostMessageA(window_, kFeatureToggled, 0, reinterpret_cast<LPARAM>(item));
      }
      break;
    case NM_CLICK: {
      TVHITTESTINFO hit{};
      // NM_CLICK carries no position, so the position of the last message is used. The short casts
      // keep negative coordinates on screens left of or above the primary one.
      const DWORD where = ::GetMessagePos();
      hit.pt = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
      ::ScreenToClient(tree_, &hit.pt);
      ::SendMessageA(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      // Only clicks on the check box toggle; clicks on the label just select.
      if ((hit.flags & TVHT_ONITEMSTATEICON) != 0) {
        ::PostMessageA(window_, kFeatureToggled, 0, reinterpret_cast<LPARAM>(hit.hItem));
      }
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// The pages

bool Wizard::RunPages() {
  // WalkPages calls show for each page. A false result means the person cancelled: cancelled_
  // keeps ShowFinish from drawing, and the window closes.
  mode_ = Mode::kPages;
  const auto show = [this](Page page, bool canGoBack) {
    page_ = page;
    canGoBack_ = canGoBack;  // the first page shown has no Back
    return RunPage(page);
  };
  if (pages::WalkPages(model_, show)) return true;
  cancelled_ = true;
  Close();
  return false;
}

// kSummary and any other value show the summary.
Wizard::Choice Wizard::RunPage(Page page) {
  switch (page) {
    case Page::kLanguage: return LanguagePage();
    case Page::kWelcome: return WelcomePage();
    case Page::kLicense: return LicensePage();
    case Page::kPassword: return PasswordPage();
    case Page::kInstallType: return InstallTypePage();
    case Page::kFeatures: return FeaturesPage();
    case Page::kFolder: return FolderPage();
    case Page::kSummary: break;
  }
  return SummaryPage();
}

// With no languages the page shows nothing and returns kNone.
Wizard::Choice Wizard::LanguagePage() {
  const std::vector<pages::Language> languages = model_.Languages();
  if (languages.empty()) return Choice::kNone;
  BeginPage(Text::kLanguageTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kLanguageText), kMargin, kBodyTop, kBodyWidth, 36);
  list_ = Add("LISTBOX", "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, kMargin, kBodyTop + 44,
              kBodyWidth / 2, 150, kIdList);
  body_.push_back(list_);
  // Each name in its own script is beyond an ANSI list; the names come in the current one.
  for (const pages::Language& language : languages) AddListLine(language.name);
  ::SendMessageA(list_, LB_SETCURSEL, model_.CurrentLanguage(languages), 0);
  ::SetFocus(list_);
  const Choice choice = WaitForButton();
  // Only Next applies the selection; Back and Cancel leave the language as it was.
  if (choice == Choice::kNext) {
    const LRESULT selected = ::SendMessageA(list_, LB_GETCURSEL, 0, 0);
    if (selected >= 0 && static_cast<size_t>(selected) < languages.size()) {
      model_.ChooseLanguage(languages[static_cast<size_t>(selected)].code);
    }
  }
  return choice;
}

Wizard::Choice Wizard::WelcomePage() {
  BeginPage(Text::kWelcomeTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kWelcomeText), kMargin, kBodyTop, kBodyWidth, 200);
  ::SetFocus(next_);
  return WaitForButton();
}

// When the licence cannot be read, the message and the file's path take the place of the text.
// Next is refused until the box is ticked.
Wizard::Choice Wizard::LicensePage() {
  BeginPage(Text::kLicenseTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kLicenseText), kMargin, kBodyTop, kBodyWidth, 20);
  const std::optional<std::string> licence = model_.LicenseText();
  const std::string text =
      licence ? *licence : Say(Text::kLicenseMissing) + " " + model_.settings().licenseFile;
  edit_ = Add("EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
              kMargin, kBodyTop + 24, kBodyWidth, 170, kIdEdit, WS_EX_CLIENTEDGE);
  body_.push_back(edit_);
  KeepDialogKeys(edit_);
  SetText(edit_, text);
  check_ = Add("BUTTON", Say(Text::kLicenseAccept), BS_AUTOCHECKBOX | WS_TABSTOP, kMargin,
               kBodyTop + 200, kBodyWidth, 20, kIdCheck);
  body_.push_back(check_);
  ::SendMessageA(check_, BM_SETCHECK, model_.licenseAccepted ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SetFocus(edit_);
  return WaitForAccepted([this] { return model_.licenseAccepted; }, Text::kLicenseMustAccept, check_);
}

Wizard::Choice Wizard::PasswordPage() {
  BeginPage(Text::kPasswordTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kPasswordText), kMargin, kBodyTop, kBodyWidth, 36);
  AddText(Say(Text::kPasswordLabel), kMargin, kBodyTop + 50, 100, 20);
  edit_ = Add("EDIT", "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin + 104,
              kBodyTop + 47, kBodyWidth - 104, 22, kIdEdit, WS_EX_CLIENTEDGE);
  body_.push_back(edit_);
  ::SetFocus(edit_);
  // The password is read in the system code page; a wrong one clears the field.
  const auto accepted = [this] {
    if (model_.SubmitPassword(GetText(edit_, true))) return true;
    SetText(edit_, "");  // a wrong one is typed again from the start
    return false;
  };
  return WaitForAccepted(accepted, Text::kPasswordWrong, edit_);
}

// types_ and chosenType_ stay in members so that OnCommand can compare a new selection with the
// current choice.
Wizard::Choice Wizard::InstallTypePage() {
  types_ = model_.InstallTypes();
  if (types_.empty()) return Choice::kNone;
  chosenType_ = model_.ActiveInstallTypeIndex(types_);
  BeginPage(Text::kTypeTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kTypeText), kMargin, kBodyTop, kBodyWidth, 36);
  list_ = Add("LISTBOX", "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, kMargin, kBodyTop + 40,
              kBodyWidth / 2 - 8, 170, kIdList);
  body_.push_back(list_);
  for (const pages::InstallType& type : types_) AddListLine(type.name);
  ::SendMessageA(list_, LB_SETCURSEL, chosenType_, 0);
  details_ = AddText(types_[chosenType_].description, kMargin + kBodyWidth / 2, kBodyTop + 40,
                     kBodyWidth / 2, 170);
  ::SetFocus(list_);
  return WaitForButton();
}

// items_[i] belongs to features_[i], and each item's lParam holds i. parents holds the last item
// at each depth: for depths 0, 1, 1, 0, items B and C both hang under A, and D goes back to the
// root.
void Wizard::FillFeatures() {
  ::SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  items_.clear();
  std::vector<HTREEITEM> parents;  // by depth
  for (size_t i = 0; i < features_.size(); ++i) {
    const pages::Feature& feature = features_[i];
    std::string label = feature.name;
    if (feature.required) label += " " + Say(Text::kRequired);
    const uint64_t size = model_.FeatureSize(feature.id);
    if (size != 0) label += "  (" + pages::SizeText(size) + ")";
    // A negative depth counts as 0.
    const size_t depth = static_cast<size_t>(std::max(feature.depth, 0));
    // Resizing drops the parents deeper than this feature, so push_back below makes it the parent
    // for depth + 1.
    parents.resize(depth);
    HTREEITEM item;
    if (wide_) {
      std::wstring wide = Widen(label, codePage_);
      TVINSERTSTRUCTW insert{};
      insert.hParent = depth == 0 ? TVI_ROOT : parents[depth - 1];
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM;
      insert.item.pszText = wide.data();
      insert.item.lParam = static_cast<LPARAM>(i);
      item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    } else {
      TVINSERTSTRUCTA insert{};
      insert.hParent = depth == 0 ? TVI_ROOT : parents[depth - 1];
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM;
      insert.item.pszText = label.data();
      insert.item.lParam = static_cast<LPARAM>(i);
      item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    parents.push_back(item);
    items_.push_back(item);
  }
  // Every branch starts open.
  for (HTREEITEM item : items_) ::SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

// Every box shows the engine's state (a change may have changed the feature's parents and
// children, or been refused).
void Wizard::SyncFeature(HTREEITEM item) {
  // Called with nullptr, no feature is changed and every box is just redrawn from the engine.
  if (tree_ == nullptr) return;
  const auto shown = [&](HTREEITEM which) {
    const auto state = static_cast<UINT>(::SendMessageA(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(which), TVIS_STATEIMAGEMASK));
    // With TVS_CHECKBOXES the state image sits in bits 12 to 15: 1 is unticked and 2 is ticked.
    return (state >> 12) == 2;
  };
  const auto show = [&](HTREEITEM which, bool checked) {
    TVITEMA change{};
    change.mask = TVIF_STATE;
    change.hItem = which;
    change.stateMask = TVIS_STATEIMAGEMASK;
    change.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    ::SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&change));
  };
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] != item) continue;
    const bool wanted = shown(item);
    const bool selected = model_.FeatureState(features_[i].id) != TESSALY_FEATURE_UNSELECTED;
    // The engine is asked only when the box disagrees with its state.
    if (wanted != selected) {
      if (model_.SetFeature(features_[i].id, wanted).refused) {
        Notice(Say(Text::kRefused));
      } else {
        SetText(notice_, "");
      }
    }
  }
  // Every box is redrawn from the engine, so a refused change, or one that spread to parents or
  // children, shows as it really stands.
  for (size_t i = 0; i < items_.size(); ++i) {
    show(items_[i], model_.FeatureState(features_[i].id) != TESSALY_FEATURE_UNSELECTED);
  }
  ShowFeatureDetails();
}

void Wizard::ShowFeatureDetails() {
  if (tree_ == nullptr) return;
  const auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  std::string details;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] != item) continue;
    details = features_[i].description;
    const uint64_t size = model_.FeatureSize(features_[i].id);
    if (size != 0) details += "\n\n" + Say(Text::kSpaceNeeded) + " " + pages::SizeText(size);
  }
  SetText(details_, details);
  // A selection needing no space shows no total.
  const uint64_t total = model_.SelectedSize(features_);
  SetText(total_, total == 0 ? std::string() : Say(Text::kSpaceTotal) + " " + pages::SizeText(total));
}

Wizard::Choice Wizard::FeaturesPage() {
  features_ = model_.Features();
  if (features_.empty()) return Choice::kNone;
  BeginPage(Text::kFeaturesTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kFeaturesText), kMargin, kBodyTop, kBodyWidth, 20);
  tree_ = Add(wide_ ? "SysTreeView32" : WC_TREEVIEWA, "",
              TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
              kMargin, kBodyTop + 24, kBodyWidth * 3 / 5, 190, kIdTree, WS_EX_CLIENTEDGE);
  body_.push_back(tree_);
  // Check boxes are asked for after the control exists, as the common controls want it.
  ::SetWindowLongA(tree_, GWL_STYLE, ::GetWindowLongA(tree_, GWL_STYLE) | TVS_CHECKBOXES);
  const int detailsX = kMargin + kBodyWidth * 3 / 5 + 10;
  details_ = AddText("", detailsX, kBodyTop + 24, kWidth - kMargin - detailsX, 150);
  total_ = AddText("", detailsX, kBodyTop + 180, kWidth - kMargin - detailsX, 34);
  FillFeatures();
  if (!items_.empty()) ::SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items_.front()));
  // Sets the initial boxes and shows the first feature's details.
  SyncFeature(nullptr);
  ::SetFocus(tree_);
  return WaitForButton();
}

// The search walks up the path. For "C:\Apps\New\Tool", it tries "C:\Apps\New\Tool\", then
// "C:\Apps\New\", and so on until one answers. If none does, the line stays empty.
void Wizard::ShowFreeSpace() {
  if (free_ == nullptr) return;
  // The free space of the drive the folder is on; a folder not made yet is on its parent's.
  std::string folder = GetText(edit_, true);
  ULARGE_INTEGER available{}, total{}, free{};
  bool known = false;
  while (!folder.empty() && !known) {
    known = ::GetDiskFreeSpaceExA((folder + (folder.back() == '\\' ? "" : "\\")).c_str(), &available,
                                  &total, &free) != 0;
    // Starting at size - 2 skips a trailing backslash, so each step removes one folder.
    const size_t slash = folder.find_last_of('\\', folder.size() - 2);
    if (known || slash == std::string::npos) break;
    folder.erase(slash + 1);
  }
  SetText(free_, known ? Say(Text::kSpaceFree) + " " + pages::SizeText(available.QuadPart) : std::string());
}

void Wizard::Browse() {
  char chosen[MAX_PATH] = {};
  const std::string prompt = Say(Text::kBrowseText);
  LPITEMIDLIST list;
  if (wide_) {
    const std::wstring title = Widen(prompt, codePage_);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    list = ::SHBrowseForFolderW(&browse);
    wchar_t path[MAX_PATH] = {};
    if (list != nullptr && ::SHGetPathFromIDListW(list, path)) {
      // The wide path is narrowed to the system code page and copied with room left for the
      // terminator, which the zeroed buffer supplies.
      const std::string narrow = Narrow(path, CP_ACP);
      narrow.copy(chosen, MAX_PATH - 1);
    }
  } else {
    BROWSEINFOA browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = prompt.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    list = ::SHBrowseForFolderA(&browse);
    if (list != nullptr) ::SHGetPathFromIDListA(list, chosen);
  }
  if (list != nullptr) ::CoTaskMemFree(list);
  // The last part of the offered folder is appended: with "C:\Program Files\App" offered and
  // "D:\Tools" chosen, the field gets "D:\Tools\App". An offered folder ending in a backslash adds
  // nothing.
  if (chosen[0] != '\0') {
    // The application's own folder below the one chosen, as the folder first offered has it.
    const std::string offered = model_.InitialFolder();
    const size_t slash = offered.find_last_of('\\');
    std::string folder = chosen;
    if (slash != std::string::npos && slash + 1 < offered.size()) {
      if (folder.back() != '\\') folder += '\\';
      folder += offered.substr(slash + 1);
    }
    SetText(edit_, folder, true);
  }
}

Wizard::Choice Wizard::FolderPage() {
  const std::string folder = model_.InitialFolder();
  BeginPage(Text::kFolderTitle, canGoBack_, Text::kNext);
  AddText(Say(Text::kFolderText), kMargin, kBodyTop, kBodyWidth, 36);
  AddText(Say(Text::kFolderLabel), kMargin, kBodyTop + 48, kBodyWidth, 18);
  edit_ = Add("EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin, kBodyTop + 68,
              kBodyWidth - kButtonWidth - 10, 23, kIdEdit, WS_EX_CLIENTEDGE);
  body_.push_back(edit_);
  body_.push_back(Add("BUTTON", Say(Text::kBrowse), BS_PUSHBUTTON | WS_TABSTOP,
                      kWidth - kMargin - kButtonWidth, kBodyTop + 67, kButtonWidth, kButtonHeight, kIdBrowse));
  free_ = AddText("", kMargin, kBodyTop + 104, kBodyWidth, 20);
  SetText(edit_, folder, true);
  ShowFreeSpace();
  ::SetFocus(edit_);
  ::SendMessageA(edit_, EM_SETSEL, 0, -1);
  // SubmitFolder decides whether the folder is accepted; when it refuses, the kFolderEmpty notice
  // appears.
  return WaitForAccepted([this] { return model_.SubmitFolder(GetText(edit_, true)); }, Text::kFolderEmpty,
                         edit_);
}

Wizard::Choice Wizard::SummaryPage() {
  BeginPage(Text::kSummaryTitle, canGoBack_, Text::kInstall);
  AddText(Say(Text::kSummaryText), kMargin, kBodyTop, kBodyWidth, 20);
  std::string summary;
  for (const pages::SummaryLine& line : model_.Summary()) {
    // Each line is a label, its value and a blank line.
    summary += Say(line.label) + " " + line.value + "\n\n";
  }
  edit_ = Add("EDIT", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kMargin,
              kBodyTop + 24, kBodyWidth, 190, kIdEdit, WS_EX_CLIENTEDGE);
  body_.push_back(edit_);
  KeepDialogKeys(edit_);
  SetText(edit_, summary);
  ::SetFocus(next_);
  return WaitForButton();
}

// ---------------------------------------------------------------------------------------------
// The installation

void Wizard::BeginInstallation() {
  // mode_ is set after BeginPage so that from now on only Cancel counts. Back and Next are
  // disabled, the bars run from 0 to 100, and Pump lets the page paint before the engine starts
  // working.
  BeginPage(Text::kProgressTitle, false, Text::kNext);
  mode_ = Mode::kInstalling;
  progress_ = {};
  ::EnableWindow(back_, FALSE);
  ::EnableWindow(next_, FALSE);
  fileText_ = AddText("", kMargin, kBodyTop, kBodyWidth, 20);
  fileBar_ = Add(PROGRESS_CLASSA, "", WS_BORDER, kMargin, kBodyTop + 24, kBodyWidth, 20);
  body_.push_back(fileBar_);
  AddText(Say(Text::kProgressTotal), kMargin, kBodyTop + 60, kBodyWidth, 20);
  totalBar_ = Add(PROGRESS_CLASSA, "", WS_BORDER, kMargin, kBodyTop + 84, kBodyWidth, 20);
  body_.push_back(totalBar_);
  status_ = AddText("", kMargin, kBodyTop + 120, kBodyWidth, 40);
  program_ = AddText("", kMargin, kBodyTop + 166, kBodyWidth, 40);
  ::SendMessageA(fileBar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ::SendMessageA(totalBar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ::SetFocus(cancel_);
  DrawProgress();
  Pump();
}

void Wizard::DrawProgress() {
  // Does nothing outside installation or before BeginInstallation has made its controls.
  if (mode_ != Mode::kInstalling || fileText_ == nullptr) return;
  SetText(fileText_, Say(Text::kProgressFile) + " " + progress_.file, true);
  ::SendMessageA(fileBar_, PBM_SETPOS, static_cast<WPARAM>(std::clamp(progress_.filePercent, 0, 100)), 0);
  ::SendMessageA(totalBar_, PBM_SETPOS, static_cast<WPARAM>(std::clamp(progress_.totalPercent, 0, 100)), 0);
  SetText(status_, progress_.status);
  SetText(program_, progress_.program);
  // After a confirmed cancel, the notice says so and Cancel is disabled.
  SetText(notice_, installationCancelled_ ? Say(Text::kCancelling) : Say(Text::kProgressHint));
  ::EnableWindow(cancel_, !installationCancelled_);
}

// Each engine callback updates progress_, redraws and pumps; these calls are the window's only
// chance to repaint and to notice Cancel during installation.
void Wizard::OnFileItem(const std::string& targetName) {
  progress_.file = targetName;
  progress_.filePercent = 0;
  DrawProgress();
  Pump();
}

void Wizard::OnProgramRun(const std::string& commandLine, const std::string& message) {
  progress_.program = message.empty() ? Say(Text::kProgramRun) + " " + commandLine : message;
  DrawProgress();
  Pump();
}

void Wizard::OnProgress(int filePercent, int totalPercent) {
  progress_.filePercent = filePercent;
  progress_.totalPercent = totalPercent;
  DrawProgress();
  Pump();
}

// Returns false when there is no window to show the status in.
bool Wizard::ShowStatus(const std::string& text) {
  if (window_ == nullptr) return false;
  progress_.status = text;
  DrawProgress();
  Pump();
  return true;
}

bool Wizard::HideStatus() {
  if (window_ == nullptr) return false;
  progress_.status.clear();
  DrawProgress();
  Pump();
  return true;
}

// Replaces the first occurrence of the catalog's conflict-file variable in the question with the
// file name. It then swaps the progress page for a page of answer buttons and runs its own loop
// until one is chosen.
int Wizard::AskVersionConflict(const std::string& fileName) {
  // Once the person has cancelled, the files still asked about are kept until the engine stops.
  if (installationCancelled_ || window_ == nullptr) return TESSALY_CONFLICT_KEEP;
  const std::string fileToken = "%" + Texts().Name("ConflictFile") + "%";
  std::string question = Say(Text::kConflictText);
  if (const size_t at = question.find(fileToken); at != std::string::npos) {
    question.replace(at, fileToken.size(), fileName);
  }
  // BeginInstallation below resets progress_, so it is saved here and restored afterwards.
  const Progress saved = progress_;
  BeginPage(Text::kConflictTitle, false, Text::kNext);
  mode_ = Mode::kConflict;
  ::ShowWindow(back_, SW_HIDE);
  ::ShowWindow(next_, SW_HIDE);
  AddText(question, kMargin, kBodyTop, kBodyWidth, 60);
  HWND first = nullptr;
  for (size_t i = 0; i < pages::kConflictAnswers.size(); ++i) {
    const HWND button = Add("BUTTON", Say(pages::kConflictAnswers[i].first),
                            (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_LEFT | WS_TABSTOP, kMargin,
                            kBodyTop + 70 + static_cast<int>(i) * 34, kBodyWidth * 2 / 3, 28,
                            kIdFirstAnswer + static_cast<int>(i));
    body_.push_back(button);
    if (first == nullptr) first = button;
  }
  ::SetFocus(first);
  // The loop treats 0 as no answer yet.
  conflictAnswer_ = 0;
  MSG message;
  while (conflictAnswer_ == 0 && window_ != nullptr) {
    const BOOL got = wide_ ? ::GetMessageW(&message, nullptr, 0, 0) : ::GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0 || !Dispatch(message)) break;
    if (cancelAsked_) {
      cancelAsked_ = false;
      if (ConfirmCancel()) {
        installationCancelled_ = true;
        engine_.Send(CM_ABORTINSTALL);
        // A confirmed cancel aborts the engine and answers Keep for this file.
        conflictAnswer_ = TESSALY_CONFLICT_KEEP;
      }
    }
  }
  // A loop ended by a closed window or WM_QUIT also answers Keep.
  const int answer = conflictAnswer_ == 0 ? TESSALY_CONFLICT_KEEP : conflictAnswer_;
  BeginInstallation();
  progress_ = saved;
  DrawProgress();
  return answer;
}

// The radio buttons default to later. rebootAsked_ lets ShowFinish close without showing another
// page after a successful installation.
bool Wizard::AskReboot() {
  // The finish page asks it, with the answer that keeps the person's work as the default.
  BeginPage(Text::kFinishTitle, false, Text::kFinish);
  mode_ = Mode::kFinish;
  ::ShowWindow(back_, SW_HIDE);
  ::ShowWindow(cancel_, SW_HIDE);
  AddText(Say(Text::kFinishDone) + "\n\n" + Say(Text::kRebootText), kMargin, kBodyTop, kBodyWidth, 80);
  restartNow_ = Add("BUTTON", Say(Text::kRestartNow), BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
                    kMargin, kBodyTop + 90, kBodyWidth, 22, kIdRestartNow);
  body_.push_back(restartNow_);
  const HWND later = Add("BUTTON", Say(Text::kRestartLater), BS_AUTORADIOBUTTON, kMargin,
                         kBodyTop + 116, kBodyWidth, 22, kIdRestartLater);
  body_.push_back(later);
  ::SendMessageA(later, BM_SETCHECK, BST_CHECKED, 0);
  ::SetFocus(later);
  WaitForAnyButton();
  const bool now = ::SendMessageA(restartNow_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  rebootAsked_ = true;
  rebootLater_ = !now;
  return now;
}

void Wizard::ShowFinish(bool succeeded) {
  // cancelled_ comes from RunPages, where the person already chose to leave.
  if (cancelled_ || window_ == nullptr) return;  // the user has just said so
  // After a reboot question, or when the finish page is hidden, the window closes without waiting.
  if ((rebootAsked_ && succeeded) || model_.settings().Hidden("finish")) {
    Close();
    return;
  }
  BeginPage(Text::kFinishTitle, false, Text::kFinish);
  mode_ = Mode::kPages;
  ::ShowWindow(back_, SW_HIDE);
  ::ShowWindow(cancel_, SW_HIDE);
  std::string text = Say(succeeded ? Text::kFinishDone : Text::kFinishFailed);
  // Someone who chose to restart later is reminded to do so.
  if (succeeded && rebootLater_) text += "\n\n" + Say(Text::kFinishRebootLater);
  AddText(text + "\n\n" + Say(Text::kFinishHint), kMargin, kBodyTop, kBodyWidth, 200);
  ::SetFocus(next_);
  WaitForAnyButton();
  Close();
}

}  // namespace tessaly::wiz
