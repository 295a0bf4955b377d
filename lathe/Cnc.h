#pragma once
// The tool and CNC parameter record: tool type and dimensions, material left, feed rates,
// rawstock, stop diameter, safety and start heights, gouge check, 5-axis lengths, head and tail
// texts of the NC program.
//
// PARM is stored whole, as its raw bytes, in the tool file (*.CNC), in the default tool file
// beside the program and as the first block of the project file. Cnc adds only operations.
//
// Readers (LoadFile, ReadFromProject) read into a temporary record, check it and copy it over
// this one only when it is whole and sound; a refused file is reported and leaves the record
// byte for byte as it was. Writers go through a temporary file renamed over the target.

#include "TriMesh/CVec3.h"

#include "TriMesh/Kappa.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

static_assert(sizeof(KAPPA_PARAM) == 24);

// Texts of the tool file.
inline constexpr const char* CNC_MAGIC = "CNC";
inline constexpr const char* CNC_HEADER = "\nVelmarix (C) 1989-2009 - CNC-file Version 7.1\n";
inline constexpr const char* CNC_DEFAULT_FILENAME = "Default values - Not Saved";
inline constexpr const char* CNC_FROM_PROJECT = "\"From LPJ-File\"";
inline constexpr const char* CNC_DEFAULT_HEAD = "(Type your Post processor header information here)";
inline constexpr const char* CNC_DEFAULT_TAIL = "(Type your Post processor tail information here)";

#pragma pack(push, 1)
// Members of this packed record may lie unaligned: read and write them by value, never through
// pointers or references. Lengths in millimetres, feeds in millimetres per minute, angles in degrees.
struct PARM {
    char magic[4];             // "CNC"
    char header[80];           // version text
    char fileName[256];        // tool file last loaded or saved, the default text, or "\"From LPJ-File\""
    int32_t reserved340;
    double reserved344[3];
    double reserved368[3];
    uint8_t reserved392[48];
    double reserved440[3];
    double reserved464[9];
    char toolType;             // tool type letter: R U E V W K I S C
    char sawAxis;              // 'Y' or 'X' after the dialog accepted a saw blade
    double toolRadius;         // half the (top, outer, saw blade) diameter
    double secondRadius;       // tip radius (U, V), half the bottom diameter (K, W), half the inner diameter (C), tip bottom radius (I)
    double cornerRadius;       // tip radius of W
    double sawWidth;           // saw blade width
    double conicalLength;      // conical length (K, V, W, I)
    double reserved578;
    double drillDepth;         // minimum drilling depth of the core drill
    double reserved594;
    double reserved602;
    double materialLeft;       // material left on the surface; negative for an undersize cut
    double reserved618;
    double reserved626;
    double sawAngle;           // saw blade direction: 0 or 90
    uint8_t dataReduction;     // thin the compensated path by curvature
    KAPPA_PARAM reduction;     // thinning parameters, set for every calculation from du
    uint8_t reserved667[4];
    double feedTangential;
    double feedRadial;
    double feedPlunge;
    double reserved695;
    double reserved703;
    int32_t reserved711;
    uint8_t reserved715[22];
    double stockAllowance;     // radius added to the scan for the cylindrical rawstock
    double startHeight;        // start height over the raw material
    uint8_t reserved753;
    double reserved754;
    double safetyHeight;       // safety height over the raw material
    uint8_t reserved770;
    uint8_t reserved771;
    double reserved772;
    uint8_t reserved780;
    uint8_t reserved781;
    double reserved782;
    uint8_t gougeCheck;        // check the tool holder against the surface
    double gougeRadius;        // half the gouge diameter (milling tools)
    double gougeHeight;
    double gougeWidth;         // saw blade
    double gougeLength;        // saw blade
    double reserved823;
    uint8_t reserved831[2];
    uint8_t reserved833;
    uint8_t fiveAxisOutput;    // NC output for the 5-axis machine (1) or the lathe (0)
    char headText[32000];      // written at the head of the NC program
    char tailText[10000];      // written at the end of the NC program
    double pivotToSaw;         // 5-axis: pivot axis to saw
    double pivotToTool;        // 5-axis: pivot axis to tool
    double toolLength;         // 5-axis: tool length
    double arcTolerance;       // 5-axis: chord tolerance for splitting rotations
    uint8_t reserved42867[7];
    double reserved42874;
    uint8_t finishing;         // rapid down to the start height over the scan
    uint8_t reserved42883[3];
    uint8_t boxStock;          // rawstock is a box (1) or a cylinder (0)
    double stopRadius;         // half the stop diameter
    CVec3 reservedPoint1;
    CVec3 reservedPoint2;
    double reserved42943;
    uint8_t reserved42951;
    double addX;               // box rawstock: extra size in X
    double addY;               // box rawstock: extra size in Y
    uint8_t reserved42968[1918];
};
#pragma pack(pop)

static_assert(sizeof(PARM) == 44886);
static_assert(offsetof(PARM, magic) == 0);
static_assert(offsetof(PARM, header) == 4);
static_assert(offsetof(PARM, fileName) == 84);
static_assert(offsetof(PARM, reserved340) == 340);
static_assert(offsetof(PARM, reserved344) == 344);
static_assert(offsetof(PARM, reserved368) == 368);
static_assert(offsetof(PARM, reserved392) == 392);
static_assert(offsetof(PARM, reserved440) == 440);
static_assert(offsetof(PARM, reserved464) == 464);
static_assert(offsetof(PARM, toolType) == 536);
static_assert(offsetof(PARM, sawAxis) == 537);
static_assert(offsetof(PARM, toolRadius) == 538);
static_assert(offsetof(PARM, secondRadius) == 546);
static_assert(offsetof(PARM, cornerRadius) == 554);
static_assert(offsetof(PARM, sawWidth) == 562);
static_assert(offsetof(PARM, conicalLength) == 570);
static_assert(offsetof(PARM, reserved578) == 578);
static_assert(offsetof(PARM, drillDepth) == 586);
static_assert(offsetof(PARM, reserved594) == 594);
static_assert(offsetof(PARM, reserved602) == 602);
static_assert(offsetof(PARM, materialLeft) == 610);
static_assert(offsetof(PARM, reserved618) == 618);
static_assert(offsetof(PARM, reserved626) == 626);
static_assert(offsetof(PARM, sawAngle) == 634);
static_assert(offsetof(PARM, dataReduction) == 642);
static_assert(offsetof(PARM, reduction) == 643);
static_assert(offsetof(PARM, reserved667) == 667);
static_assert(offsetof(PARM, feedTangential) == 671);
static_assert(offsetof(PARM, feedRadial) == 679);
static_assert(offsetof(PARM, feedPlunge) == 687);
static_assert(offsetof(PARM, reserved695) == 695);
static_assert(offsetof(PARM, reserved703) == 703);
static_assert(offsetof(PARM, reserved711) == 711);
static_assert(offsetof(PARM, reserved715) == 715);
static_assert(offsetof(PARM, stockAllowance) == 737);
static_assert(offsetof(PARM, startHeight) == 745);
static_assert(offsetof(PARM, reserved753) == 753);
static_assert(offsetof(PARM, reserved754) == 754);
static_assert(offsetof(PARM, safetyHeight) == 762);
static_assert(offsetof(PARM, reserved770) == 770);
static_assert(offsetof(PARM, reserved771) == 771);
static_assert(offsetof(PARM, reserved772) == 772);
static_assert(offsetof(PARM, reserved780) == 780);
static_assert(offsetof(PARM, reserved781) == 781);
static_assert(offsetof(PARM, reserved782) == 782);
static_assert(offsetof(PARM, gougeCheck) == 790);
static_assert(offsetof(PARM, gougeRadius) == 791);
static_assert(offsetof(PARM, gougeHeight) == 799);
static_assert(offsetof(PARM, gougeWidth) == 807);
static_assert(offsetof(PARM, gougeLength) == 815);
static_assert(offsetof(PARM, reserved823) == 823);
static_assert(offsetof(PARM, reserved831) == 831);
static_assert(offsetof(PARM, reserved833) == 833);
static_assert(offsetof(PARM, fiveAxisOutput) == 834);
static_assert(offsetof(PARM, headText) == 835);
static_assert(offsetof(PARM, tailText) == 32835);
static_assert(offsetof(PARM, pivotToSaw) == 42835);
static_assert(offsetof(PARM, pivotToTool) == 42843);
static_assert(offsetof(PARM, toolLength) == 42851);
static_assert(offsetof(PARM, arcTolerance) == 42859);
static_assert(offsetof(PARM, reserved42867) == 42867);
static_assert(offsetof(PARM, reserved42874) == 42874);
static_assert(offsetof(PARM, finishing) == 42882);
static_assert(offsetof(PARM, reserved42883) == 42883);
static_assert(offsetof(PARM, boxStock) == 42886);
static_assert(offsetof(PARM, stopRadius) == 42887);
static_assert(offsetof(PARM, reservedPoint1) == 42895);
static_assert(offsetof(PARM, reservedPoint2) == 42919);
static_assert(offsetof(PARM, reserved42943) == 42943);
static_assert(offsetof(PARM, reserved42951) == 42951);
static_assert(offsetof(PARM, addX) == 42952);
static_assert(offsetof(PARM, addY) == 42960);
static_assert(offsetof(PARM, reserved42968) == 42968);

// How a tool-file reader or writer tells the user of a failure: in its own message box with the
// reason, or only through its result, for a caller that shows a text of its own instead.
enum class FailureReport { Shown, Quiet };

class Cnc : public PARM {
public:
    // A zeroed record with the defaults written over it.
    Cnc();
    ~Cnc() = default;
    Cnc(const Cnc&) = default;
    Cnc& operator=(const Cnc&) = default;

    // Writes every default; the fields without a default and the bytes after the NUL of each
    // text field stay as they are.
    void SetDefaults();

    // fileName := path (cut to the field), then writes the record to path through a temporary
    // file. On failure the error box "Can't write to file \"<path>\"" is shown (unless Quiet),
    // fileName is restored and the file at path keeps its old content. 0 ok, 1 failed.
    int SaveFile(const std::string& path, FailureReport report = FailureReport::Shown);
    // SaveFile to DefaultFileName(); fileName := that path. 0 ok, 1 failed.
    int SaveDefaultFile(FailureReport report = FailureReport::Shown);
    // Reads a tool file. The record is replaced only by a whole, sound file of the right kind
    // and version; then fileName := path and 0. Otherwise the record stays as it was and 1; the
    // reason is shown unless Quiet, and a wrong version always, with the "Not compatible tool
    // definition file" box.
    int LoadFile(const std::string& path, FailureReport report = FailureReport::Shown);
    // LoadFile(DefaultFileName()) when that file exists, and the defaults when it does not or
    // was refused.
    void LoadDefaultFile();
    // LoadDefaultFile; run by the new-project command.
    void ReloadDefault();

    // Writes the 44886 bytes at the current position of f. 0 ok, 1 not written whole.
    int WriteToProject(std::FILE* f);
    // Reads the tool block at the current position of f. A whole, sound block replaces the
    // record and fileName becomes "\"From LPJ-File\"" (0); a short or damaged block is reported
    // and leaves the record as it was (1). Its version text is not compared, so a block of
    // another version is taken when its values are sound.
    int ReadFromProject(std::FILE* f);

    // The default tool file: the program's path with its extension replaced by ".CNC".
    static std::string DefaultFileName();
};

// Checks a tool record as read from a file or a project: text fields ended within their width,
// the tool type a letter 'A' to 'Z', switches 0 or 1, every
// number finite, feeds above 0, the dimensions that the tool type uses as the tool dialog requires
// them, non-negative rawstock, heights and stop radius, and the gouge sizes and 5-axis lengths
// when they are switched on. The magic and the version text are not checked here.
// Returns null when sound, else a short reason.
const char* CheckToolRecord(const PARM& rec);

// The job's one tool record.
extern Cnc CncRecord;
