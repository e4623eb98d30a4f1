; The Quillmere installer. Built by CMake (packaging/windows/CMakeLists.txt), which defines
; VERSION, VERSION_QUAD, PROGRAM, LICENSE, NOTICES, ICON and OUTFILE.
;
; A per-machine install into Program Files\Morvant\Quillmere (an upgrade goes where the
; program already is; /D= chooses): the program, its licence and third-party notices, a
; Start-menu entry (a desktop one on request), the uninstall entry of "Apps & features" and
; an inbound Windows Firewall rule for the program, UDP only. /S installs and uninstalls
; silently. The user's settings (HKCU\Software\Morvant\Quillmere) are never touched.
;
; Exit codes: 0 done; 2 a running Quillmere did not close (nothing changed); 3 installed,
; but the firewall rule could not be added; an uninstall that could not remove the program
; exits with 2 and keeps its entry and the firewall rule.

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
; An upgrade goes where the first install went; /D= still chooses.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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
; The notices are shown, not agreed to.
!define MUI_PAGE_HEADER_TEXT "Third-party notices"
!define MUI_PAGE_HEADER_SUBTEXT "Quillmere contains Qt and the components it bundles, under their own licences."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest of the notices."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These notices are installed beside the program as ThirdPartyNotices.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${NOTICES}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Every running Quillmere holds the program file: each is asked to close (as File > Exit
; would, so it stops its collector first), then the installer waits up to 10 s for the file
; to be free. If a copy stays (a modal box open), the user is told and may retry; a silent
; run gives up with exit code 2.
!macro CloseRunningQuillmere un
Function ${un}CloseRunningQuillmere
  retry:
  ; Each window is asked only once the next one is found: the search goes on from the
  ; window last found, which must still exist then.
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, p 0, w "${WINDOW_TITLE}") p .r4'
    ${If} $0 != 0
      DetailPrint "Asking a running Quillmere to close"
      System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
    StrCpy $0 $4
  ${LoopUntil} $0 == 0
  StrCpy $1 0
  ${Do}
    Call ${un}ProgramFileIsFree
    Pop $2
    ${If} $2 == 1
      Return
    ${EndIf}
    ${If} $1 >= 50
      ${ExitDo}
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
  ${Loop}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "Quillmere is still running. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Abort "Quillmere is still running."
FunctionEnd

; Pushes 1 when no window of Quillmere is left and its program file (if any) can be opened
; for writing, that is, no running copy holds it; else 0.
Function ${un}ProgramFileIsFree
  System::Call 'user32::FindWindowW(p 0, w "${WINDOW_TITLE}") p .r9'
  ${If} $9 != 0
    Push 0
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\Quillmere.exe"
    Push 1
    Return
  ${EndIf}
  ClearErrors
  FileOpen $9 "$INSTDIR\Quillmere.exe" a
  ${If} ${Errors}
    Push 0
  ${Else}
    FileClose $9
    Push 1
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

  ; The maker's folder is removed by the uninstaller only if this installer made it.
  ${GetParent} "$INSTDIR" $3
  ${GetFileName} $3 $4
  ReadRegStr $5 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${If} $5 == ""
  ${AndIfNot} ${FileExists} "$3\*.*"
  ${AndIf} $4 == "Morvant"
    StrCpy $5 $3
  ${EndIf}

  ; Over an older or the same version: the files are replaced in place.
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Quillmere.exe" "${PROGRAM}"
  File "/oname=License.txt" "${LICENSE}"
  File "/oname=ThirdPartyNotices.txt" "${NOTICES}"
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
  ${If} $5 != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolder" "$5"
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Datagrams reach the program only, and only UDP. A rule of that name that exists is kept
  ; as it is, with whatever an administrator changed in it. Without a firewall service (or
  ; netsh) the program is installed all the same, the log says what to do and the exit
  ; code is 3.
  nsExec::ExecToLog 'netsh advfirewall firewall show rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 == 0
    DetailPrint "Windows Firewall: the rule $\"${FIREWALL_RULE}$\" is kept as it is."
  ${Else}
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\Quillmere.exe" protocol=UDP enable=yes profile=any'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not add the Windows Firewall rule (netsh: $0). Allow Quillmere.exe to receive UDP on its port by hand."
      SetErrorLevel 3
    ${Else}
      DetailPrint "Windows Firewall: Quillmere.exe may receive UDP datagrams."
    ${EndIf}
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

  ; The program first: if it cannot go, nothing else does, and the uninstall fails.
  ClearErrors
  Delete "$INSTDIR\Quillmere.exe"
  ${If} ${FileExists} "$INSTDIR\Quillmere.exe"
    MessageBox MB_OK|MB_ICONSTOP "Quillmere.exe could not be removed; Quillmere stays installed. Close every running Quillmere, then uninstall again." /SD IDOK
    SetErrorLevel 2
    Abort "Quillmere.exe could not be removed."
  ${EndIf}

  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0

  Delete "$SMPROGRAMS\Quillmere.lnk"
  Delete "$DESKTOP\Quillmere.lnk"
  Delete "$INSTDIR\License.txt"
  Delete "$INSTDIR\ThirdPartyNotices.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; The maker's folder goes only when this installer made it and nothing else is in it.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${GetParent} "$INSTDIR" $2
  ${If} $1 != ""
  ${AndIf} $1 == $2
    RMDir "$2"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
