; The Windows installer of markcalc: the window, the command-line quoter and a
; commented price-file template, a Start-menu shortcut and an uninstall entry.
; Built on Linux by tools/build-package:
;   makensis -DVERSION=1.0.0 -DFILES=<folder> -DOUTFILE=<installer.exe> installer.nsi
; where FOLDER holds markcalc.exe, markcalc-cli.exe, prices-template.toml and
; tahoma.ttf with tahoma-licence.txt (Wine's Tahoma, which the window loads only
; where the system has no Tahoma).
; The 64-bit stub: the programs are 64-bit, and so the installer runs where they do.
; The user's own price file (%APPDATA%\markcalc\prices.toml) is never touched.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Калькулятор маркировки"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\markcalc"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\markcalc"
RequestExecutionLevel admin
ShowInstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "markcalc"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT}: установка"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "markcalc"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${FILES}/markcalc.exe"
  File "${FILES}/markcalc-cli.exe"
  File "${FILES}/prices-template.toml"
  File "${FILES}/tahoma.ttf"
  File "${FILES}/tahoma-licence.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\markcalc.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "markcalc"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\markcalc.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\markcalc.exe"
  Delete "$INSTDIR\markcalc-cli.exe"
  Delete "$INSTDIR\prices-template.toml"
  Delete "$INSTDIR\tahoma.ttf"
  Delete "$INSTDIR\tahoma-licence.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
