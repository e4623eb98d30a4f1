; The Quillmere installer. Built by CMake (packaging/windows/CMakeLists.txt), which defines
; VERSION, VERSION_QUAD, PROGRAM, LICENSE, ICON and OUTFILE.
;
; A per-machine install into Program Files\Morvant\Quillmere: the program and its licence
; text, a Start-menu entry (a desktop one on request), the uninstall entry of "Apps &
; features" and an inbound Windows Firewall rule for the program, UDP only. /S installs and
; uninstalls silently. The user's settings (HKCU\Software\Morvant\Quillmere) are never
; touched.

Unicode true
; 64-bit installer: the program is 64-bit, and 64-bit-only Windows (and Wine) start it.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmere"
!define FIREWALL_RULE "Quillmere (syslog, UDP in)"
!define WINDOW_TITLE "Morvant Quillmere"

Name "Quillmere"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvant\Quillmere"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Quillmere"
VIAddVersionKey /LANG=1033 "CompanyName" "Morvant"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillmere ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 Morvant, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No "run now" box: it would start the program as the administrator who installed it, with
; that account's settings.

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running Quillmere holds the program file: ask it to close (as File > Exit would, so
; it stops its collector first) and wait up to 10 s. If it stays, the user is told and may
; retry; a silent run gives up with an error.
!macro CloseRunningQuillmere un
Function ${un}CloseRunningQuillmere
  retry:
  System::Call 'user32::FindWindowW(p 0, w "${WINDOW_TITLE}") p .r0'
  ${If} $0 == 0
    Return
  ${EndIf}
  DetailPrint "Asking the running Quillmere to close"
  System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
  StrCpy $1 0
  ${Do}
    Sleep 200
    IntOp $1 $1 + 1
    System::Call 'user32::IsWindow(p r0) i .r2'
    ${If} $2 = 0
    ${OrIf} $1 >= 50
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${If} $2 <> 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Quillmere is still running. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "Quillmere is still running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CloseRunningQuillmere ""
!insertmacro CloseRunningQuillmere "un."

Section "Quillmere" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  Call CloseRunningQuillmere

  ; Over an older or the same version: the files are replaced in place.
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Quillmere.exe" "${PROGRAM}"
  File "/oname=License.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillmere"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Morvant"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quillmere.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Datagrams reach the program only, and only UDP. A rule from an earlier install is
  ; replaced, not doubled. Without a firewall service (or netsh) the install goes on and
  ; the log says what to do.
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\Quillmere.exe" protocol=UDP enable=yes profile=any'
  Pop $0
  ${If} $0 != 0
    DetailPrint "Could not add the Windows Firewall rule (netsh: $0). Allow Quillmere.exe to receive UDP on its port by hand."
  ${Else}
    DetailPrint "Windows Firewall: Quillmere.exe may receive UDP datagrams."
  ${EndIf}
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  SetShellVarContext all
  CreateShortcut "$DESKTOP\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The syslog collector, its Start-menu entry and a firewall rule that lets UDP datagrams in to it."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut to Quillmere on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Call un.CloseRunningQuillmere

  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0

  Delete "$SMPROGRAMS\Quillmere.lnk"
  Delete "$DESKTOP\Quillmere.lnk"
  Delete "$INSTDIR\Quillmere.exe"
  Delete "$INSTDIR\License.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; The maker's folder goes only when nothing else of ours is in it.
  RMDir "$INSTDIR\.."
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
