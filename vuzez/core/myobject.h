// Root of the class library: TmyObject, the process-wide class registry
// (a red-black tree keyed by class identity) and the debug trace that every
// object of the program writes through.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class TmyList;

// Process-wide debug switches: bit 0 traces to the debugger output, bit 1
// enables the log file and the exit report. Objects copy the value when they
// are built, so later changes reach only objects built afterwards.
extern unsigned gDebugFlags;

class TmyObject {
public:
  TmyObject();
  virtual ~TmyObject();

  // Class id of the object's final class, 0 when that class never registered.
  int GetTypeId() const;

  // 0: the object writes no trace line at all; bit 0: its lines also go to
  // the debugger output.
  unsigned traceFlags;
  // Free for the owner's use; the library never reads it.
  int Tag;
};

// One registry entry per class; the short name is a constant of the program
// and is not copied.
struct TmyTypeIdEntry {
  uintptr_t classKey;
  int typeId;
  const char* name;
};

struct TmyBinaryTreeNode {
  uintptr_t key;
  int color;  // 1 red, 0 black
  TmyBinaryTreeNode* right;   // greater keys
  TmyBinaryTreeNode* left;    // smaller keys
  TmyBinaryTreeNode* parent;
  void* data;                 // not owned
};

// Red-black tree of (key, data pointer) pairs; insertion only, no removal of
// single nodes. The tree owns its nodes but not the data they point at.
class TmyBinaryTree : public TmyObject {
public:
  TmyBinaryTree();
  ~TmyBinaryTree() override;
  TmyBinaryTree(const TmyBinaryTree&) = delete;
  TmyBinaryTree& operator=(const TmyBinaryTree&) = delete;

  int Insert(uintptr_t key, void* data);
  void* Find(uintptr_t key) const;
  // The node holding the key, else the node under which it would be hung;
  // null for an empty tree.
  TmyBinaryTreeNode* FindNode(uintptr_t key) const;
  void Clear();
  // Appends the data pointers in ascending key order; returns the count.
  int ForEach(TmyList* list, TmyBinaryTreeNode* start = nullptr) const;
  int GetDepth(TmyBinaryTreeNode* start = nullptr) const;
  int CountEmptyLinks(TmyBinaryTreeNode* start = nullptr) const;
  void Dump(TmyBinaryTreeNode* start = nullptr, int indent = 0);

  TmyBinaryTreeNode* GetRoot() const { return root; }
  int GetCount() const { return count; }

private:
  void RotateLeft(TmyBinaryTreeNode* n);
  void RotateRight(TmyBinaryTreeNode* n);
  void DumpNode(TmyBinaryTreeNode* n, int indent);

  TmyBinaryTreeNode* root;
  int count;
};

// The class registry; created and deleted by the application object, null
// before and after. Registration and look-up are serialised internally.
extern TmyBinaryTree* gTypeRegistry;

void RegisterTypeId(TmyObject* object, int typeId, const char* name);
// Class id of the object's final class (0 when unregistered); the short name
// is stored through `name` only when an entry is found.
int GetTypeId(const TmyObject* object, const char** name);

// Writes one trace line for the object (see the line format in the .cpp).
// A positive delta indents the line that carries it; a negative one takes
// effect from the next line.
void TraceDebug(TmyObject* object, int indentDelta, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
void TraceDebugV(TmyObject* object, int indentDelta, const char* format, va_list args);

// Scope tracer: "<name> IN" on construction, "<name> OUT" on destruction,
// through the owner (or through itself when the owner is null).
class TmyDebugObject : public TmyObject {
public:
  TmyDebugObject(TmyObject* owner, const char* name);
  ~TmyDebugObject() override;

private:
  const char* scopeName;
  TmyObject* owner;
};

// printf-style formatting with the Windows run time's conventions ("%I64d",
// "%p" as 8 upper-case hex digits here), whatever stdio mode the compiler
// selected. Always NUL-terminates when size > 0; returns the characters
// written, or -1 when the text was cut to fit.
int MsvcrtVsnprintf(char* buffer, size_t size, const char* format, va_list args);
int MsvcrtSnprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));

// Where diagnostic text goes. The debugger output defaults to
// OutputDebugStringA; the log writer is installed by the application object
// while its log file is open (null = no log file). Tests install capturing
// sinks. Each call receives one complete line.
using TraceSink = void (*)(void* context, const char* text, unsigned length);
void SetDebugOutputSink(TraceSink sink, void* context);  // null restores the default
void SetTraceLogWriter(TraceSink writer, void* context); // null: no log file
bool HasTraceLogWriter();
// Writes a diagnostic report line to the debugger output (only there).
void DebugOutput(const char* text);
