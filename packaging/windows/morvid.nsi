; The installer of the driver for the IDE on Windows. It asks for the IDE's
; installation folder (silent: /S /D=C:\Keil_v5). The file work, TOOLS.INI
; included, is done by morvid-setup.exe (tools/setup-helper), which this
; script unpacks and runs; its report goes to the details list and, in a
; silent run, to standard output when the caller gave one.
;
; makensis -DVERSION=x.y.z -DDRIVER_DLL=<i686 Morvid.dll> -DCONF_DIR=<conf>
;          -DSETUP_EXE=<x86_64 morvid-setup.exe> -DOUTFILE=<installer.exe> morvid.nsi

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
!include LogicLib.nsh

Name "Morvid ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "C:\Keil_v5"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Morvid"
VIAddVersionKey "FileDescription" "Morvid TK ICE Driver setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright the Morvid developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvid"

DirText "Choose the folder where the IDE is installed: the one holding TOOLS.INI, UV4 and C51. \
Morvid.dll goes into C51\BIN, its configuration into UV4\conf, and the driver is added to TOOLS.INI."
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Status
Var FirstLine
Var KeptSomething

; Shows each line of the helper's report ($0: its file) in the details list
; and on standard output; the first line in $FirstLine, whether anything was
; kept in $KeptSomething.
!macro ShowReport un
Function ${un}ShowReport
  StrCpy $FirstLine ""
  StrCpy $KeptSomething 0
  System::Call 'kernel32::GetStdHandle(i -11) p .r3'
  FileOpen $1 $0 r
  ${If} $1 == ""
    Return
  ${EndIf}
  ${Do}
    FileRead $1 $2
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${Do}
      StrCpy $4 $2 1 -1
      ${If} $4 == "$\n"
      ${OrIf} $4 == "$\r"
        StrCpy $2 $2 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $FirstLine == ""
      StrCpy $FirstLine $2
    ${EndIf}
    ${If} $2 == "kept:"
      StrCpy $KeptSomething 1
    ${EndIf}
    DetailPrint $2
    ${If} $3 P<> 0
    ${AndIf} $3 P<> -1
      FileWrite $3 "$2$\r$\n"
    ${EndIf}
  ${Loop}
  FileClose $1
FunctionEnd
!macroend
!insertmacro ShowReport ""
!insertmacro ShowReport "un."

Section "Morvid"
  InitPluginsDir
  SetOutPath "$PLUGINSDIR\payload"
  File "/oname=Morvid.dll" "${DRIVER_DLL}"
  SetOutPath "$PLUGINSDIR\payload\conf"
  File /r "${CONF_DIR}/*"
  SetOutPath "$PLUGINSDIR"
  File "/oname=morvid-setup.exe" "${SETUP_EXE}"
  ClearErrors
  ExecWait '"$PLUGINSDIR\morvid-setup.exe" install "$PLUGINSDIR\payload" "$INSTDIR" "$PLUGINSDIR\report.txt"' $Status
  ${If} ${Errors}
    StrCpy $Status 3
  ${EndIf}
  StrCpy $0 "$PLUGINSDIR\report.txt"
  Call ShowReport
  ${If} $Status != 0
    MessageBox MB_ICONSTOP "$FirstLine" /SD IDOK
    SetOutPath "$TEMP"
    SetErrorLevel $Status
    Abort "Morvid was not installed."
  ${EndIf}
  SetOutPath "$INSTDIR\Morvid"
  File "/oname=morvid-setup.exe" "${SETUP_EXE}"
  WriteUninstaller "$INSTDIR\Morvid\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Morvid TK ICE Driver for the IDE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Morvid\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller lives in <IDE>\Morvid beside morvid-setup.exe and the
; record of the installed files.
Section "Uninstall"
  InitPluginsDir
  GetFullPathName $5 "$INSTDIR\.."
  ClearErrors
  ExecWait '"$INSTDIR\morvid-setup.exe" uninstall "$5" "$PLUGINSDIR\report.txt"' $Status
  ${If} ${Errors}
    StrCpy $Status 3
  ${EndIf}
  StrCpy $0 "$PLUGINSDIR\report.txt"
  Call un.ShowReport
  ${If} $Status != 0
    MessageBox MB_ICONSTOP "$FirstLine" /SD IDOK
    SetErrorLevel $Status
    Abort "Morvid was not removed."
  ${EndIf}
  ${If} $KeptSomething == 1
    MessageBox MB_ICONINFORMATION "Files changed or created since the installation were kept; the list is in the details." /SD IDOK
  ${EndIf}
  Delete "$INSTDIR\morvid-setup.exe"
  Delete "$INSTDIR\Uninstall.exe"
  SetOutPath "$TEMP"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
