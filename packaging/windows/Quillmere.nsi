; The Quillmere installer. Built by CMake (packaging/windows/CMakeLists.txt), which defines
; VERSION, VERSION_QUAD, PROGRAM, LICENSE, NOTICES, ICON, OUTFILE and WINDOW_TITLE (the main
; window's title, by which running copies are found; set once in the build), UNINSTALLER
; (where a copy of the uninstaller goes), and SIGN and HOME_PAGE when the build is signed.
;
; A per-machine install into Program Files\Morvant\Quillmere (an upgrade goes where the
; program already is; /D= chooses, and an install into another folder moves it there: the
; old folder's files and shortcuts go first, so one install is left): the program, its
; licence and third-party notices, a Start-menu entry (a desktop one on request), the
; uninstall entry of "Apps & features" and an inbound Windows Firewall rule for the program,
; UDP only. /S installs and uninstalls silently. The user's settings
; (HKCU\Software\Morvant\Quillmere) are never touched.
;
; Exit codes: 0 done; 2 a running Quillmere did not close (nothing changed); 3 installed,
; but the firewall rule could not be added; an uninstall that could not remove the program
; exits with 2 and keeps its entry and the firewall rule.

Unicode true
; 64-bit installer: the program is 64-bit, and 64-bit-only Windows (and Wine) start it.
Target amd64-unicode
SetCompressor /SOLID lzma
; The same files give the same installer: no file times are stored in it (installed files
; carry the time of the install).
SetDateSave off
; A signed build names its signing command: the uninstaller is signed as it is packed. The
; uninstaller as packed is also kept beside the installer, to be checked and compared.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1" "%1" "${HOME_PAGE}"'
!endif
!uninstfinalize 'cp "%1" "${UNINSTALLER}"'

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmere"
!define FIREWALL_RULE "Quillmere (syslog, UDP in)"

; The folder of an install elsewhere that this one replaces, or empty.
Var OldDir
; 1 when that install had a desktop shortcut: it is made again for the new folder.
Var HadDesktopShortcut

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
!define MUI_PAGE_HEADER_SUBTEXT "Quillmere contains Qt and other components, each under its own licence."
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

; Pushes 1 when no window of Quillmere is left and its program files (here and in the folder
; being moved from) can be opened for writing, that is, no running copy holds them; else 0.
Function ${un}ProgramFileIsFree
  System::Call 'user32::FindWindowW(p 0, w "${WINDOW_TITLE}") p .r9'
  ${If} $9 != 0
    Push 0
    Return
  ${EndIf}
  Push "$INSTDIR\Quillmere.exe"
  Call ${un}FileIsFree
  Pop $9
  ${If} $9 == 1
  ${AndIf} $OldDir != ""
    Push "$OldDir\Quillmere.exe"
    Call ${un}FileIsFree
    Pop $9
  ${EndIf}
  Push $9
FunctionEnd

; Replaces the path on the stack by 1 when the file is missing or can be opened for writing.
Function ${un}FileIsFree
  Exch $8
  ${IfNot} ${FileExists} $8
    StrCpy $8 1
  ${Else}
    ClearErrors
    FileOpen $9 $8 a
    ${If} ${Errors}
      StrCpy $8 0
    ${Else}
      FileClose $9
      StrCpy $8 1
    ${EndIf}
  ${EndIf}
  Exch $8
FunctionEnd
!macroend
!insertmacro CloseRunningQuillmere ""
!insertmacro CloseRunningQuillmere "un."

Section "Quillmere" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  ; An install in another folder is moved here, not kept beside this one: its program would
  ; keep the firewall rule, and its uninstaller would later remove this install's entry.
  StrCpy $OldDir ""
  StrCpy $HadDesktopShortcut 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    GetFullPathName $1 "$0"
    GetFullPathName $2 "$INSTDIR"
    ${If} $1 != $2
      StrCpy $OldDir $0
    ${EndIf}
  ${EndIf}
  Call CloseRunningQuillmere

  ${If} $OldDir != ""
    DetailPrint "Moving Quillmere from $OldDir to $INSTDIR"
    Delete "$OldDir\Quillmere.exe"
    ${If} ${FileExists} "$OldDir\Quillmere.exe"
      MessageBox MB_OK|MB_ICONSTOP "$OldDir\Quillmere.exe could not be removed; Quillmere stays where it is. Close every running Quillmere, then install again." /SD IDOK
      SetErrorLevel 2
      Abort "$OldDir\Quillmere.exe could not be removed."
    ${EndIf}
    Delete "$OldDir\License.txt"
    Delete "$OldDir\ThirdPartyNotices.txt"
    Delete "$OldDir\Uninstall.exe"
    RMDir "$OldDir"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeFolder"
    ${GetParent} "$OldDir" $2
    ${If} $1 != ""
    ${AndIf} $1 == $2
      RMDir "$2"
    ${EndIf}
    ${If} ${FileExists} "$DESKTOP\Quillmere.lnk"
      StrCpy $HadDesktopShortcut 1
      Delete "$DESKTOP\Quillmere.lnk"
    ${EndIf}
    ; The entry is written anew below, for this folder.
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}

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
  ${If} $HadDesktopShortcut == 1
    CreateShortcut "$DESKTOP\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
  ${EndIf}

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

  ; Datagrams reach the program only, and only UDP. A rule of that name that exists keeps
  ; whatever an administrator changed in it (addresses, ports, profiles) but its program:
  ; that is set to the one installed, so a move or an edited path cannot leave the installed
  ; program without the rule. Without a firewall service (or netsh) the program is installed
  ; all the same, the log says what to do and the exit code is 3.
  nsExec::ExecToLog 'netsh advfirewall firewall show rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 == 0
    nsExec::ExecToLog 'netsh advfirewall firewall set rule name="${FIREWALL_RULE}" new program="$INSTDIR\Quillmere.exe"'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not point the Windows Firewall rule $\"${FIREWALL_RULE}$\" at $INSTDIR\Quillmere.exe (netsh: $0). Allow Quillmere.exe to receive UDP on its port by hand."
      SetErrorLevel 3
    ${Else}
      DetailPrint "Windows Firewall: the rule $\"${FIREWALL_RULE}$\" is kept, for $INSTDIR\Quillmere.exe."
    ${EndIf}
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
  Delete "$INSTDIR\License.txt"
  Delete "$INSTDIR\ThirdPartyNotices.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  ; An uninstaller left in a folder that is no longer the install (the entry names another
  ; folder) removes its own files only: the entry, the firewall rule and the shortcuts
  ; belong to the install that is there.
  ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $3 != ""
    GetFullPathName $4 "$3"
    GetFullPathName $5 "$INSTDIR"
    ${If} $4 != $5
      DetailPrint "Quillmere is installed in $3: its entry, firewall rule and shortcuts stay."
      Return
    ${EndIf}
  ${EndIf}

  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  Delete "$SMPROGRAMS\Quillmere.lnk"
  Delete "$DESKTOP\Quillmere.lnk"
  ; The maker's folder goes only when this installer made it and nothing else is in it.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${GetParent} "$INSTDIR" $2
  ${If} $1 != ""
  ${AndIf} $1 == $2
    RMDir "$2"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
