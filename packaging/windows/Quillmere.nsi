; The Quillmere installer. Built by CMake (packaging/windows/CMakeLists.txt), which defines
; VERSION, VERSION_QUAD, PROGRAM, LICENSE, NOTICES, ICON, OUTFILE and WINDOW_TITLE (the main
; window's title, by which running copies are found; set once in the build), UNINSTALLER
; (where a copy of the uninstaller goes), and SIGN and HOME_PAGE when the build is signed.
;
; A per-machine install into Program Files\Morvant\Quillmere (an upgrade goes where the
; program already is; /D= chooses, and an install into another folder moves it there, so one
; install is left): the program, its licence and third-party notices, a Start-menu entry (a
; desktop one on request), the uninstall entry of "Apps & features" and an inbound Windows
; Firewall rule for the program, UDP only. /S installs and uninstalls silently. The user's
; settings (HKCU\Software\Morvant\Quillmere) are never touched.
;
; An install first writes every new file into a folder of its own in the target folder and
; checks it, then moves them into place and rewrites the entry; only then does it remove the
; old folder's files and point the shortcuts and the rule at the new folder. A failure before
; that undoes what was done, so an earlier install stays as it was and a first one leaves
; nothing.
;
; The installer runs as an administrator in folders that others may be able to write to, so
; it removes nothing it did not make itself: its staging folder has a name nobody can know in
; advance and is made by this install (never taken over), only the files it names are
; deleted, never a whole tree, and a link or junction where it would remove something is
; refused rather than followed. A folder outside Program Files gets Program Files' access: only
; administrators and SYSTEM may change it, users read and run, so nobody else can replace the
; program that the shortcuts and the firewall rule name.
;
; Exit codes, install: 0 done; 2 a running Quillmere did not close (nothing changed); 3
; installed, but the firewall rule could not be added or set; 4 the folder cannot be used, or a
; folder, a file or the entry could not be written (nothing changed, nothing left behind); 5
; installed, but a shortcut could not be made or a file of the old folder could not be
; removed; 6 as 4, but what was there could not all be put back or what the install made
; could not all be removed. Uninstall: 0 done; 2 the program could not be removed (nothing changed, entry and
; rule kept); 3 removed, but the firewall rule could not be deleted; 5 removed, but a file, a
; shortcut or the entry could not be. Where 3 and 5 both hold, 3.

Unicode true
; 64-bit installer: the program is 64-bit, and 64-bit-only Windows (and Wine) start it.
Target amd64-unicode
SetCompressor /SOLID lzma
; The same files give the same installer: no file times are stored in it (installed files
; carry the time of the install).
SetDateSave off
; A signed build names its signing command: the uninstaller is signed as it is packed. The
; uninstaller as packed is also kept beside the installer, to be checked and compared.
; makensis heeds a command's exit status only when a comparison follows it.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1" "%1" "${HOME_PAGE}"' = 0
!endif
!uninstfinalize 'cp "%1" "${UNINSTALLER}"' = 0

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
; What the install has done so far, for .onInstFailed to undo: the topmost folder it made on
; the way to $INSTDIR, the folder in $INSTDIR it writes the new files into first, 1 once the
; new files are being moved into place, 1 once the entry is being rewritten, and the access
; $INSTDIR had before this install set its own (empty when unchanged).
Var MadeTop
Var Stage
Var Placing
Var EntryTouched
Var OldAccess
Var OldAccessOwner
Var OldAccessDacl
Var OldAccessProtected
; 1 once the install set the access of $INSTDIR.
Var AccessSet
; 1 once the new install is complete: from then on nothing is undone.
Var Committed
; 1 when something after that could not be done (exit code 5).
Var Incomplete
; 1 when the firewall rule could not be added, set or deleted (exit code 3).
Var FirewallFailed
; The staging folder's name starts so, in the install's folder so that its files move into
; place by a rename on the same volume; a random part follows.
!define STAGE_PREFIX "Quillmere-setup-"
; The access of a folder outside Program Files, as Program Files has it: owned by the
; administrators, who with SYSTEM may change it and what is in it; users read and run. Not
; inherited from the folder above, which anyone may be able to write to.
!define INSTDIR_ACCESS "O:BAG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"

; The files an install puts in its folder: name, and the file packed (none: the uninstaller).
; Staging, placing, undoing, moving and uninstalling all go through this one list.
!macro ForEachInstalledFile MACRO
  !insertmacro ${MACRO} Quillmere.exe "${PROGRAM}"
  !insertmacro ${MACRO} License.txt "${LICENSE}"
  !insertmacro ${MACRO} ThirdPartyNotices.txt "${NOTICES}"
  !insertmacro ${MACRO} Uninstall.exe ""
!macroend

; The uninstall entry's values, kept as they were so that a failed install puts them back.
!macro ForEachEntryValue MACRO
  !insertmacro ${MACRO} Str DisplayName
  !insertmacro ${MACRO} Str DisplayVersion
  !insertmacro ${MACRO} Str Publisher
  !insertmacro ${MACRO} Str DisplayIcon
  !insertmacro ${MACRO} Str InstallLocation
  !insertmacro ${MACRO} Str UninstallString
  !insertmacro ${MACRO} Str QuietUninstallString
  !insertmacro ${MACRO} DWORD NoModify
  !insertmacro ${MACRO} DWORD NoRepair
  !insertmacro ${MACRO} Str MadeFolder
  !insertmacro ${MACRO} DWORD EstimatedSize
!macroend
!macro DeclareOldValue TYPE NAME
  Var Old${NAME}
!macroend
!insertmacro ForEachEntryValue DeclareOldValue
!macro SaveOldValue TYPE NAME
  ReadReg${TYPE} $Old${NAME} HKLM "${UNINSTALL_KEY}" "${NAME}"
!macroend
!macro RestoreOldValue TYPE NAME
  ${If} $Old${NAME} != ""
    WriteReg${TYPE} HKLM "${UNINSTALL_KEY}" "${NAME}" $Old${NAME}
  ${EndIf}
!macroend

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

; Pushes 1 when the path on the stack is a link or a junction (any reparse point), else 0. The
; installer never removes anything through one.
!macro IsLinkFunction un
Function ${un}IsLink
  Exch $R0
  System::Call 'kernel32::GetFileAttributesW(w R0) i .R0'
  ${If} $R0 = -1
    StrCpy $R0 0
  ${Else}
    IntOp $R0 $R0 & 0x400
    ${If} $R0 <> 0
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}
  Exch $R0
FunctionEnd
!macroend
!insertmacro IsLinkFunction ""
!insertmacro IsLinkFunction "un."

; Replaces the folder on the stack by the one it names in the form NSIS keeps $INSTDIR (a full
; path with backslashes and no trailing backslash), or by "" when it cannot be an install's
; folder: a relative path (it would depend on where the caller happened to be), a drive's or a
; share's root, a name Windows does not allow, a file, a link, or a path whose drive or share
; does not exist or that runs through a file.
Function NormalFolder
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  ; The long-path forms name the same folder.
  StrCpy $R1 $R0 8
  StrCpy $R2 $R0 4
  ${If} $R1 == "\\?\UNC\"
    StrCpy $R0 $R0 "" 8
    StrCpy $R0 "\\$R0"
  ${ElseIf} $R2 == "\\?\"
    StrCpy $R0 $R0 "" 4
  ${EndIf}
  ; "X:\" or "X:/" after the drive letter, or "\\" or "//" before a server's name.
  StrCpy $R1 $R0 2 1
  StrCpy $R3 $R0 2
  ${If} $R1 == ":\"
  ${OrIf} $R1 == ":/"
  ${OrIf} $R3 == "\\"
  ${OrIf} $R3 == "//"
    ; Slashes become backslashes, "." and ".." go, trailing dots and spaces of names too.
    System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .R0, p 0) i .R1'
    ${If} $R1 = 0
    ${OrIf} $R1 >= ${NSIS_MAX_STRLEN}
      StrCpy $R0 ""
    ${EndIf}
  ${Else}
    StrCpy $R0 ""
  ${EndIf}
  ${Do}
    StrCpy $R1 $R0 1 -1
    ${If} $R1 != "\"
      ${ExitDo}
    ${EndIf}
    StrCpy $R0 $R0 -1
  ${Loop}
  ; Characters no name may hold; a colon only after the drive letter.
  StrCpy $R2 0
  ${DoWhile} $R0 != ""
    StrCpy $R1 $R0 1 $R2
    ${If} $R1 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $R1 == "*"
    ${OrIf} $R1 == "?"
    ${OrIf} $R1 == '"'
    ${OrIf} $R1 == "<"
    ${OrIf} $R1 == ">"
    ${OrIf} $R1 == "|"
      StrCpy $R0 ""
    ${ElseIf} $R1 == ":"
    ${AndIf} $R2 <> 1
      StrCpy $R0 ""
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  ; A root is no folder of its own: "C:", or "\\server\share" (no backslash after the share).
  ${If} $R0 != ""
    StrLen $R1 $R0
    StrCpy $R3 $R0 2
    ${If} $R1 <= 2
      StrCpy $R0 ""
    ${ElseIf} $R3 == "\\"
      ${GetParent} $R0 $R1
      ${GetParent} $R1 $R1
      ${If} $R1 == ""
      ${OrIf} $R1 == "\\"
        StrCpy $R0 ""
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R0 != ""
    Push $R0
    Call IsLink
    Pop $R1
    ${If} $R1 == 1
      StrCpy $R0 ""
    ${ElseIf} ${FileExists} "$R0"
    ${AndIfNot} ${FileExists} "$R0\*.*"
      StrCpy $R0 ""
    ${EndIf}
  ${EndIf}
  ; The nearest folder above that exists is one (a drive that is missing has none).
  ${If} $R0 != ""
    ${GetParent} $R0 $R1
    ${Do}
      ${If} $R1 == ""
        StrCpy $R0 ""
        ${ExitDo}
      ${EndIf}
      ${If} ${FileExists} "$R1\*.*"
        ${ExitDo}
      ${EndIf}
      ${If} ${FileExists} "$R1"
        StrCpy $R0 ""
        ${ExitDo}
      ${EndIf}
      ${GetParent} $R1 $R1
    ${Loop}
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; 1 when the command line names a folder with /D=, and that folder as given.
Var DirGiven
Var DirAsked

; /D= as callers write it. NSIS itself reads only a last, unquoted " /D=" (the rest of the line,
; spaces and all) and quietly installs elsewhere when it cannot use that folder or when the
; argument is quoted, as callers that build a command line from a list of arguments quote one
; with a space ("/D=C:\My Tools\Quillmere"). So the folder is read here from the command line
; as Windows passed it: NSIS's form first, else an argument that starts with /D=, split as
; programs split their command line. The section checks it before anything is done.
Function .onInit
  StrCpy $DirGiven 0
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $1 $0
  StrCpy $2 0
  ${DoWhile} $2 < $1
    StrCpy $4 $0 4 $2
    ${If} $4 S== " /D="
      IntOp $2 $2 + 4
      StrCpy $DirAsked $0 "" $2
      StrCpy $DirGiven 1
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  ${If} $DirGiven == 0
    System::Call 'kernel32::GetCommandLineW() p .r0'
    System::Call 'shell32::CommandLineToArgvW(p r0, *i .r1) p .r2'
    ${If} $2 P<> 0
      ; argv[0] is the installer itself.
      StrCpy $3 1
      ${DoWhile} $3 < $1
        IntPtrOp $4 $3 * ${NSIS_PTR_SIZE}
        IntPtrOp $4 $2 + $4
        System::Call '*$4(p .r5)'
        System::Call 'kernel32::lstrcpynW(w .r6, p r5, i ${NSIS_MAX_STRLEN})'
        StrCpy $7 $6 3
        ${If} $7 S== "/D="
          StrCpy $DirAsked $6 "" 3
          StrCpy $DirGiven 1
        ${EndIf}
        IntOp $3 $3 + 1
      ${Loop}
      System::Call 'kernel32::LocalFree(p r2)'
    ${EndIf}
  ${EndIf}
  ${If} $DirGiven == 1
    Push $DirAsked
    Call NormalFolder
    Pop $0
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${ElseIf} ${Silent}
      SetErrorLevel 4
      Abort
    ${Else}
      ; The directory page shows it, and lets the install go on only once it is mended.
      StrCpy $INSTDIR $DirAsked
    ${EndIf}
  ${EndIf}
FunctionEnd

; The directory page lets the install go on only with a folder that can be used.
Function .onVerifyInstDir
  Push $INSTDIR
  Call NormalFolder
  Pop $0
  ${If} $0 == ""
    Abort
  ${EndIf}
FunctionEnd

; Ends a failed install: says why, with exit code 4; .onInstFailed then undoes what was done.
Function Fail
  Exch $R9
  DetailPrint "$R9"
  MessageBox MB_OK|MB_ICONSTOP "$R9$\r$\n$\r$\nQuillmere was not installed; what was installed before stays as it was." /SD IDOK
  SetErrorLevel 4
  Abort "$R9"
FunctionEnd

; Writes one of the new files into the staging folder, and fails unless it is there.
!macro StageFile NAME SOURCE
  ClearErrors
  !if "${SOURCE}" == ""
    WriteUninstaller "$Stage\${NAME}"
  !else
    File "/oname=$Stage\${NAME}" "${SOURCE}"
  !endif
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$Stage\${NAME}"
  ${OrIf} ${FileExists} "$Stage\${NAME}\*.*"
    Push "$INSTDIR\${NAME} could not be written."
    Call Fail
  ${EndIf}
!macroend

; Moves a new file from the staging folder into $INSTDIR, and the file it replaces, if any,
; into the staging folder, where it waits to be put back should the install fail. A folder in
; the file's place is never moved: the install fails.
!macro PlaceFile NAME SOURCE
  Push "${NAME}"
  Call PlaceFile
!macroend
Function PlaceFile
  Exch $R0
  ${If} ${FileExists} "$INSTDIR\$R0\*.*"
    Push "$INSTDIR\$R0 is a folder; the file of that name cannot be written."
    Call Fail
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\$R0"
    ClearErrors
    Rename "$INSTDIR\$R0" "$Stage\$R0.old"
    ${If} ${Errors}
      Push "$INSTDIR\$R0 could not be replaced."
      Call Fail
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$Stage\$R0" "$INSTDIR\$R0"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\$R0"
    Push "$INSTDIR\$R0 could not be written."
    Call Fail
  ${EndIf}
  Pop $R0
FunctionEnd

; Undoes PlaceFile: a new file that has left the staging folder is in its place and goes, the
; old one comes back. Every file was staged before the first was placed, so a new file still
; missing from the staging folder once placing began is one that was placed. $R8 becomes 1 if
; that fails.
!macro UnplaceFile NAME SOURCE
  ClearErrors
  ${If} $Placing == 1
  ${AndIfNot} ${FileExists} "$Stage\${NAME}"
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
  ${If} ${FileExists} "$Stage\${NAME}.old"
    Rename "$Stage\${NAME}.old" "$INSTDIR\${NAME}"
  ${EndIf}
  ${If} ${Errors}
    DetailPrint "$INSTDIR\${NAME} could not be put back as it was."
    StrCpy $R8 1
  ${EndIf}
!macroend

; The staging folder's files, new or replaced, by name: nothing else in it is removed.
!macro UnstageFile NAME SOURCE
  Delete "$Stage\${NAME}"
  Delete "$Stage\${NAME}.old"
!macroend

; Empties the staging folder of its files and removes it: 1 on the stack once it is gone, else
; 0 (something that is not the install's own is in it).
Function RemoveStage
  !insertmacro ForEachInstalledFile UnstageFile
  RMDir "$Stage"
  ${If} ${FileExists} "$Stage"
    Push 0
  ${Else}
    Push 1
  ${EndIf}
FunctionEnd

; The access a folder has (owner and DACL, in the form SetNamedSecurityInfoW takes back), kept
; as a security descriptor for the installer's life: $OldAccess its address, or empty.
Function KeepAccess
  StrCpy $OldAccess ""
  System::Call 'advapi32::GetNamedSecurityInfoW(w "$INSTDIR", i 1, i 5, *p .r1, p 0, *p .r2, p 0, *p .r3) i .r0'
  ${If} $0 = 0
    StrCpy $OldAccess $3
    System::Call 'advapi32::GetSecurityDescriptorControl(p r3, *i .r4, *i .r5) i .r0'
    StrCpy $OldAccessOwner $1
    StrCpy $OldAccessDacl $2
    ; SE_DACL_PROTECTED: the folder did not inherit from the one above.
    IntOp $OldAccessProtected $4 & 0x1000
  ${EndIf}
FunctionEnd

; Sets the security descriptor at address $0 (owner and DACL, inheritance as its flag says)
; on $INSTDIR and what inherits from it; $0 becomes 0 when done, else Windows' error code.
Function SetAccess
  ; PROTECTED_DACL or UNPROTECTED_DACL_SECURITY_INFORMATION with OWNER and DACL.
  ${If} $3 <> 0
    StrCpy $4 0x80000005
  ${Else}
    StrCpy $4 0x20000005
  ${EndIf}
  System::Call 'advapi32::SetNamedSecurityInfoW(w "$INSTDIR", i 1, i r4, p r1, p 0, p r2, p 0) i .r0'
FunctionEnd

; An install outside Program Files: $INSTDIR gets Program Files' access, so that no user can
; change what the Start-menu entry and the firewall rule name. Fails the install when it cannot.
Function ProtectFolder
  StrLen $0 "$PROGRAMFILES64"
  StrCpy $1 "$INSTDIR\" $0
  StrCpy $2 "$INSTDIR\" 1 $0
  ${If} $1 == "$PROGRAMFILES64"
  ${AndIf} $2 == "\"
    Return
  ${EndIf}
  ; What a failed install puts back: a folder whose access cannot be read is left as it is.
  Call KeepAccess
  ${If} $OldAccess == ""
    Push "The access of $INSTDIR could not be read."
    Call Fail
  ${EndIf}
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${INSTDIR_ACCESS}", i 1, *p .r5, p 0) i .r0'
  ${If} $0 = 0
    Push "The access of $INSTDIR could not be set."
    Call Fail
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorOwner(p r5, *p .r1, *i .r0)'
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r5, *i .r0, *p .r2, *i .r0)'
  StrCpy $3 1
  Call SetAccess
  System::Call 'kernel32::LocalFree(p r5)'
  ${If} $0 <> 0
    Push "The access of $INSTDIR could not be set so that only administrators may change it (error $0)."
    Call Fail
  ${EndIf}
  StrCpy $AccessSet 1
FunctionEnd

; A failed install (Abort, ours or NSIS's own, as when the disk fills while a file is written):
; what was there before is put back, and what the install made goes. Exit code 6 when either
; cannot be done: something is left behind.
Function .onInstFailed
  ${If} $Committed == 1
    Return
  ${EndIf}
  SetRegView 64
  StrCpy $R8 0
  ${If} $EntryTouched == 1
    ClearErrors
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    !insertmacro ForEachEntryValue RestoreOldValue
    ${If} ${Errors}
      DetailPrint "The uninstall entry could not be put back as it was."
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}
  ${If} $Stage != ""
    !insertmacro ForEachInstalledFile UnplaceFile
    Call RemoveStage
    Pop $0
    ${If} $0 == 0
      DetailPrint "$Stage could not be removed."
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}
  ; A folder that was there gets its access back.
  ${If} $AccessSet == 1
  ${AndIf} $OldAccess != ""
    StrCpy $1 $OldAccessOwner
    StrCpy $2 $OldAccessDacl
    StrCpy $3 $OldAccessProtected
    Call SetAccess
    ${If} $0 <> 0
      DetailPrint "The access of $INSTDIR could not be put back as it was (error $0)."
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}
  ; The folders this install made.
  ${If} $MadeTop != ""
    StrCpy $R7 "$INSTDIR"
    ${Do}
      RMDir "$R7"
      ${If} $R7 == $MadeTop
        ${ExitDo}
      ${EndIf}
      ${GetParent} "$R7" $R7
    ${LoopUntil} $R7 == ""
    ${If} ${FileExists} "$MadeTop"
      DetailPrint "$MadeTop could not be removed."
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}
  ${If} $R8 == 1
    MessageBox MB_OK|MB_ICONSTOP "What was installed in $INSTDIR could not all be put back, or what this install made could not all be removed. Install Quillmere again." /SD IDOK
    SetErrorLevel 6
  ${EndIf}
FunctionEnd

; After the install is complete, a failure is told and the install goes on (exit code 5).
!macro NoteIncomplete TEXT
  DetailPrint "${TEXT}"
  StrCpy $Incomplete 1
!macroend

; A file that goes, or is named.
!macro RemoveFile PATH
  Delete "${PATH}"
  ${If} ${FileExists} "${PATH}"
    !insertmacro NoteIncomplete "${PATH} could not be removed; delete it by hand."
  ${EndIf}
!macroend
; The uninstaller's own removal of the installed files after the program: run in place (_?=),
; it cannot remove itself, and the caller does.
!macro UninstallFile NAME SOURCE
  !if "${NAME}" == "Uninstall.exe"
    GetFullPathName $7 "$INSTDIR\${NAME}"
    ${If} $6 != $7
      !insertmacro RemoveFile "$INSTDIR\${NAME}"
    ${EndIf}
  !else if "${NAME}" != "Quillmere.exe"
    !insertmacro RemoveFile "$INSTDIR\${NAME}"
  !endif
!macroend
!macro RemoveOldFile NAME SOURCE
  !insertmacro RemoveFile "$OldDir\${NAME}"
!macroend

!macro SetExitCode un
Function ${un}SetExitCode
  ${If} $FirewallFailed == 1
    SetErrorLevel 3
  ${ElseIf} $Incomplete == 1
    SetErrorLevel 5
  ${Else}
    SetErrorLevel 0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro SetExitCode ""
!insertmacro SetExitCode "un."

Section "Quillmere" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  ; The folder, from /D=, the directory page or the install there is, as NSIS keeps it; one
  ; that cannot be used changes nothing.
  SetErrorLevel 4
  Push $INSTDIR
  Call NormalFolder
  Pop $0
  ${If} $0 == ""
    Push "The folder $INSTDIR cannot be used: it must be a full path to a folder (not a drive's root, a file or a link) on a drive that exists."
    Call Fail
  ${EndIf}
  StrCpy $INSTDIR $0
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

  ; Until the new install is complete, any failure, NSIS's own included, ends with exit code 4
  ; and .onInstFailed puts back what was there.
  SetErrorLevel 4
  !insertmacro ForEachEntryValue SaveOldValue
  ${If} $OldDir != ""
  ${AndIf} ${FileExists} "$DESKTOP\Quillmere.lnk"
    StrCpy $HadDesktopShortcut 1
  ${EndIf}

  ; The maker's folder is removed by the uninstaller only if an installer made it.
  ${GetParent} "$INSTDIR" $R1
  ${GetFileName} $R1 $R2
  StrCpy $R3 ""
  ${If} $OldMadeFolder == $R1
    StrCpy $R3 $R1
  ${ElseIfNot} ${FileExists} "$R1\*.*"
  ${AndIf} $R2 == "Morvant"
    StrCpy $R3 $R1
  ${EndIf}

  ; The folders that are missing, made; the topmost of them noted, to go again on a failure.
  StrCpy $R4 "$INSTDIR"
  ${DoUntil} $R4 == ""
    ${If} ${FileExists} "$R4\*.*"
      ${ExitDo}
    ${EndIf}
    StrCpy $MadeTop $R4
    ${GetParent} "$R4" $R4
  ${Loop}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    Push "The folder $INSTDIR could not be made."
    Call Fail
  ${EndIf}

  Call ProtectFolder

  ; Every new file is written, beside the folder's others, before any of them is touched, in
  ; a folder this install makes under a name nobody could know before: Windows fails to make
  ; it if anything has that name. What an install cut off (a power cut) left stays.
  System::Call 'ole32::CoCreateGuid(g .r0) i .r1'
  ${If} $1 <> 0
    Push "Files could not be written in $INSTDIR."
    Call Fail
  ${EndIf}
  System::Call 'kernel32::CreateDirectoryW(w "$INSTDIR\${STAGE_PREFIX}$0.tmp", p 0) i .r1'
  ${If} $1 = 0
  ${OrIfNot} ${FileExists} "$INSTDIR\${STAGE_PREFIX}$0.tmp\*.*"
    Push "Files could not be written in $INSTDIR."
    Call Fail
  ${EndIf}
  StrCpy $Stage "$INSTDIR\${STAGE_PREFIX}$0.tmp"
  ; "try": a file that cannot be written sets the error flag, with no Abort/Retry/Ignore box.
  SetOverwrite try
  DetailPrint "Writing the new files in $INSTDIR"
  !insertmacro ForEachInstalledFile StageFile

  ; Into place (over an older or the same version: the files are replaced in place).
  StrCpy $Placing 1
  !insertmacro ForEachInstalledFile PlaceFile

  StrCpy $EntryTouched 1
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillmere"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Morvant"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quillmere.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $R3 != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolder" "$R3"
  ${ElseIf} $OldMadeFolder != ""
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${EndIf}
  ${If} ${Errors}
    Push "The uninstall entry could not be written."
    Call Fail
  ${EndIf}

  ; The new install is complete. What follows is not undone: what cannot be done is told.
  StrCpy $Committed 1
  StrCpy $Incomplete 0
  StrCpy $FirewallFailed 0
  SetErrorLevel 0
  Call RemoveStage
  Pop $0
  ${If} $0 == 0
    !insertmacro NoteIncomplete "$Stage could not be removed: something else is in it."
  ${EndIf}

  Push $OldDir
  Call IsLink
  Pop $0
  ${If} $0 == 1
    !insertmacro NoteIncomplete "$OldDir is a link: the install there is not removed; remove it by hand."
  ${ElseIf} $OldDir != ""
    DetailPrint "Removing Quillmere from $OldDir"
    !insertmacro ForEachInstalledFile RemoveOldFile
    ; Each folder only when left empty: what else is in it stays.
    RMDir "$OldDir"
    ${GetParent} "$OldDir" $R4
    ${If} $OldMadeFolder != ""
    ${AndIf} $OldMadeFolder == $R4
      RMDir "$R4"
    ${EndIf}
  ${EndIf}

  ; The shortcuts start the program in its folder.
  SetOutPath "$INSTDIR"
  ClearErrors
  CreateShortcut "$SMPROGRAMS\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
  ${If} ${Errors}
    !insertmacro NoteIncomplete "The Start-menu entry $SMPROGRAMS\Quillmere.lnk could not be made."
  ${EndIf}
  ${If} $HadDesktopShortcut == 1
    ClearErrors
    CreateShortcut "$DESKTOP\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
    ${If} ${Errors}
      !insertmacro NoteIncomplete "The desktop shortcut could not be pointed at $INSTDIR\Quillmere.exe."
    ${EndIf}
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ClearErrors
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} ${Errors}
    !insertmacro NoteIncomplete "The uninstall entry's size could not be written."
  ${EndIf}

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
      StrCpy $FirewallFailed 1
    ${Else}
      DetailPrint "Windows Firewall: the rule $\"${FIREWALL_RULE}$\" is kept, for $INSTDIR\Quillmere.exe."
    ${EndIf}
  ${Else}
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\Quillmere.exe" protocol=UDP enable=yes profile=any'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not add the Windows Firewall rule (netsh: $0). Allow Quillmere.exe to receive UDP on its port by hand."
      StrCpy $FirewallFailed 1
    ${Else}
      DetailPrint "Windows Firewall: Quillmere.exe may receive UDP datagrams."
    ${EndIf}
  ${EndIf}
  Call SetExitCode
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  SetShellVarContext all
  ClearErrors
  CreateShortcut "$DESKTOP\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
  ${If} ${Errors}
    !insertmacro NoteIncomplete "The desktop shortcut could not be made."
    Call SetExitCode
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The syslog collector, its Start-menu entry and a firewall rule that lets UDP datagrams in to it."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut to Quillmere on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  StrCpy $Incomplete 0
  StrCpy $FirewallFailed 0
  Call un.CloseRunningQuillmere

  ; An uninstaller left in a folder that is no longer the install (the entry names another
  ; folder) removes its own files only: the entry, the firewall rule and the shortcuts
  ; belong to the install that is there.
  StrCpy $R6 0
  ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $3 != ""
    GetFullPathName $4 "$3"
    GetFullPathName $5 "$INSTDIR"
    ${If} $4 != $5
      StrCpy $R6 1
    ${EndIf}
  ${EndIf}

  ; Nothing is removed through a link: its target is not this install.
  Push $INSTDIR
  Call un.IsLink
  Pop $0
  ${If} $0 == 1
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is a link; Quillmere is not removed through it." /SD IDOK
    SetErrorLevel 2
    Abort "$INSTDIR is a link."
  ${EndIf}
  ; The program first: if it cannot go, nothing else does, and the uninstall fails.
  Delete "$INSTDIR\Quillmere.exe"
  ${If} ${FileExists} "$INSTDIR\Quillmere.exe"
    MessageBox MB_OK|MB_ICONSTOP "Quillmere.exe could not be removed; Quillmere stays installed. Close every running Quillmere, then uninstall again." /SD IDOK
    SetErrorLevel 2
    Abort "Quillmere.exe could not be removed."
  ${EndIf}
  ; The program is gone: whatever else cannot be removed is named, and the exit code says so.
  GetFullPathName $6 "$EXEPATH"
  !insertmacro ForEachInstalledFile UninstallFile
  ; The folder only when left empty: files of the user's own stay.
  RMDir "$INSTDIR"
  ${If} $R6 == 1
    DetailPrint "Quillmere is installed in $3: its entry, firewall rule and shortcuts stay."
    Call un.SetExitCode
    Return
  ${EndIf}

  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 != 0
    ; netsh fails too when there is no such rule (an install that could not add it).
    nsExec::ExecToLog 'netsh advfirewall firewall show rule name="${FIREWALL_RULE}"'
    Pop $0
    ${If} $0 == 0
      DetailPrint "The Windows Firewall rule $\"${FIREWALL_RULE}$\" could not be deleted; delete it by hand."
      StrCpy $FirewallFailed 1
    ${EndIf}
  ${EndIf}
  !insertmacro RemoveFile "$SMPROGRAMS\Quillmere.lnk"
  !insertmacro RemoveFile "$DESKTOP\Quillmere.lnk"
  ; The maker's folder goes only when this installer made it and nothing else is in it.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${GetParent} "$INSTDIR" $2
  ${If} $1 != ""
  ${AndIf} $1 == $2
    RMDir "$2"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayName"
  ${If} $0 != ""
    !insertmacro NoteIncomplete "The uninstall entry could not be removed."
  ${EndIf}
  Call un.SetExitCode
SectionEnd
