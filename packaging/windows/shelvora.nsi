; Shelvora's Windows installer: a per-user install, no administrator needed.
; Built by the Windows build (packaging/windows/installer.cmake) with makensis:
;   makensis -DVERSION=0.1.1 -DSTAGE=<folder> -DOUTFILE=<installer.exe> [-DICON=<shelvora.ico>] shelvora.nsi
; STAGE holds what is installed: shelvora.exe, shelvora-bridge.exe,
; WebView2Loader.dll and the licence texts (installer.cmake lists them).
;
; Installs into %LOCALAPPDATA%\Programs\Shelvora, adds a Start-menu shortcut and
; an entry under the user's installed apps. The uninstaller removes all of that
; and the web view's data in %LOCALAPPDATA%\Shelvora; the catalogue, in
; %APPDATA%\Shelvora, stays the user's.

; A 64-bit installer, as the program is: it reads the registry's 64-bit view
; and runs under wine64 in the tests.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "makensis needs -DVERSION="
!endif
!ifndef STAGE
  !error "makensis needs -DSTAGE="
!endif
!ifndef OUTFILE
  !error "makensis needs -DOUTFILE="
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Shelvora"
!define PUBLISHER "the Shelvora developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Shelvora"
; The WebView2 runtime's client id in EdgeUpdate's registry keys.
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Shelvora"
; A later install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\shelvora.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; $0: the installed WebView2 runtime's version, or "" when there is none. It is
; recorded per machine (under WOW6432Node, EdgeUpdate being a 32-bit program)
; or per user.
Function FindWebView2Runtime
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

Section "Shelvora"
  SetOutPath "$INSTDIR"
  File "${STAGE}\shelvora.exe"
  File "${STAGE}\shelvora-bridge.exe"
  File "${STAGE}\WebView2Loader.dll"
  File "${STAGE}\COPYRIGHT.txt"
  File "${STAGE}\WebView2-LICENSE.txt"
  File "${STAGE}\WebView2-NOTICE.txt"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\shelvora.exe" "" "$INSTDIR\shelvora.exe" 0

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\shelvora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The program cannot show its window without the runtime: say what to install.
  Call FindWebView2Runtime
  ${If} $0 == ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} shows its window through the Microsoft Edge WebView2 Runtime, \
      which this computer does not have.$\r$\n$\r$\nInstall the Evergreen WebView2 Runtime from Microsoft \
      (its download page is found by searching for $\"WebView2 Runtime$\"), then start ${PRODUCT}." /SD IDOK
  ${EndIf}
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\shelvora.exe"
  Delete "$INSTDIR\shelvora-bridge.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\COPYRIGHT.txt"
  Delete "$INSTDIR\WebView2-LICENSE.txt"
  Delete "$INSTDIR\WebView2-NOTICE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: nothing the user put there is removed.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The web view's own data (caches, its profile), never the catalogue.
  RMDir /r "$LOCALAPPDATA\Shelvora\WebView2"
  RMDir "$LOCALAPPDATA\Shelvora"
SectionEnd
