; Talvoro Chat for Windows: a per-user installer (no administrator rights), built with NSIS 3.
;   makensis -DVERSION=0.1.0 -DPROGRAM=<talvoro-chat.exe> -DAPP_ID_TOOL=<set-app-id.exe> -DICON=<icon.ico>
;            -DTOAST_ICON=<png> -DOUTPUT_DIR=<dir> talvoro-chat.nsi
; It installs the program under %LOCALAPPDATA%\Programs, adds a Start-menu shortcut that carries the
; application identifier as its AppUserModelID, and registers that identifier with a display name and an
; icon, without which Windows shows no toast of an unpackaged program. Optionally (off by default; /AUTOSTART
; in a silent install) the program starts when the user signs in. The uninstaller removes all of that and
; keeps the web view's data folder (%LOCALAPPDATA%\it.talvoro.talvorochat): the operator's login survives a
; reinstall.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | PROGRAM | APP_ID_TOOL | ICON | TOAST_ICON | OUTPUT_DIR
  !error "define VERSION, PROGRAM, APP_ID_TOOL, ICON, TOAST_ICON and OUTPUT_DIR"
!endif

!include "FileFunc.nsh"
!include "Sections.nsh"

!define PRODUCT "Talvoro Chat"
!define COMPANY "Talvoro"
!define APP_ID "it.talvoro.talvorochat"
!define EXE "talvoro-chat.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define AUMID_KEY "Software\Classes\AppUserModelId\${APP_ID}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; The user's own start-up list: a value here starts the program at sign-in, and Task Manager's
; Startup tab shows it and can turn it off.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTPUT_DIR}\talvoro-chat-${VERSION}-setup.exe"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COMPANY}"

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Talvoro Chat" SEC_PROGRAM
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  ; The image that toasts show beside the program's name.
  File "/oname=toast-icon.png" "${TOAST_ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "${PRODUCT}"
  ; Some Windows 10/11 builds show the toasts only when the shortcut itself names the identifier too.
  ; The helper runs from the installer's temporary folder and stays out of the installation. A failure
  ; is noted, not fatal: the registration below still serves the builds that read it.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\set-app-id.exe" "${APP_ID_TOOL}"
  nsExec::ExecToLog '"$PLUGINSDIR\set-app-id.exe" set "${SHORTCUT}" "${APP_ID}"'
  Pop $0
  StrCmp $0 "0" +2
    DetailPrint "The shortcut's AppUserModelID could not be set ($0)."

  ; The AppUserModelID the program sends its toasts under, and what Windows shows for it.
  WriteRegExpandStr HKCU "${AUMID_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegExpandStr HKCU "${AUMID_KEY}" "IconUri" "$INSTDIR\toast-icon.png"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; A reinstall without the start-up option takes an earlier one away.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
SectionEnd

Section /o "Avvia all'accesso a Windows" SEC_AUTOSTART
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
SectionEnd

Function .onInit
  ; A silent install has no components page: /AUTOSTART chooses the start-up option there.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  IfErrors done
    !insertmacro SelectSection ${SEC_AUTOSTART}
  done:
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\toast-icon.png"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${AUMID_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ; %LOCALAPPDATA%\${APP_ID} is the operator's web data (login, settings): it stays.
SectionEnd
