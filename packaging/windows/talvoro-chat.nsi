; Talvoro Chat for Windows: a per-user installer (no administrator rights), built with NSIS 3.
;   makensis -DVERSION=0.1.0 -DPROGRAM=<talvoro-chat.exe> -DICON=<icon.ico> -DTOAST_ICON=<png> -DOUTPUT_DIR=<dir> talvoro-chat.nsi
; It installs the program under %LOCALAPPDATA%\Programs, adds a Start-menu shortcut, and registers the
; application identifier as an AppUserModelID with a display name and an icon, without which Windows
; shows no toast of an unpackaged program. The uninstaller removes all of that and keeps the web view's
; data folder (%LOCALAPPDATA%\it.talvoro.talvorochat): the operator's login survives a reinstall.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | PROGRAM | ICON | TOAST_ICON | OUTPUT_DIR
  !error "define VERSION, PROGRAM, ICON, TOAST_ICON and OUTPUT_DIR"
!endif

!define PRODUCT "Talvoro Chat"
!define COMPANY "Talvoro"
!define APP_ID "it.talvoro.talvorochat"
!define EXE "talvoro-chat.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define AUMID_KEY "Software\Classes\AppUserModelId\${APP_ID}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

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

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  ; The image that toasts show beside the program's name.
  File "/oname=toast-icon.png" "${TOAST_ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "${PRODUCT}"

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
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\toast-icon.png"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${AUMID_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; %LOCALAPPDATA%\${APP_ID} is the operator's web data (login, settings): it stays.
SectionEnd
