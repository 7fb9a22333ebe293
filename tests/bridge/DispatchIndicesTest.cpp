/*
 * Pins down the Java source text that javaDispatchIndices generates from a package name and an
 * array of native headers. NamedMethods plays the header: a test gives it method names and wire
 * signatures, passes its address in the array and looks for exact fragments of the returned text,
 * so indentation and line breaks count. Names and wires are parallel lists, kept apart for
 * instance and static methods, and a null wire leaves a method with its index constant alone. The
 * last tests feed signatures and names that have to end in std::invalid_argument.
 */
#include "bridge/DispatchIndices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestClasses.h"
#include "bridge/INativeHeader.h"
#include "bridge/NativeHeader.h"

namespace bridgetest {
namespace {

using ::testing::HasSubstr;

// An underscore goes before a capital that follows a small letter or a digit, and before the last
// capital of a run when a small letter comes next. So parseXMLText splits before X and before the
// T of Text, setLabel2D splits before D but not before 2, and already_Split keeps its one
// underscore instead of getting a second.
TEST(DispatchIndicesTest, ConstantNamesSplitTheMethodNameIntoWords) {
  struct Case {
    const char* method;
    // A static method's constant gets the prefix STATIC_, which keeps it apart from an instance
    // method of the same name: make becomes STATIC_MAKE.
    bool isStatic;
    const char* constant;
  } cases[] = {
      {"add", false, "ADD"},
      {"totalOf", false, "TOTAL_OF"},
      {"setLabel2D", false, "SET_LABEL2_D"},
      {"parseXMLText", false, "PARSE_XML_TEXT"},
      {"getURL", false, "GET_URL"},
      {"make", true, "STATIC_MAKE"},
      {"noHandler", true, "STATIC_NO_HANDLER"},
      {"already_Split", false, "ALREADY_SPLIT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(javaIndexConstant(c.method, c.isStatic), c.constant) << c.method;
  }
}

// The names of a class's tables, which is all the writer reads of a header.
class NamedMethods : public INativeHeader {
 public:
  // Wires may be left out or given for the first methods only. The names are held as views and the
  // wires as plain pointers, so their characters must outlive the header; the tests pass string
  // literals.
  NamedMethods(std::string javaClass, std::vector<std::string_view> methods,
               std::vector<std::string_view> statics = {}, std::vector<const char*> wires = {},
               std::vector<const char*> staticWires = {}, const char* initWire = nullptr)
      : javaClass_(std::move(javaClass)),
        methods_(std::move(methods)),
        statics_(std::move(statics)),
        wires_(std::move(wires)),
        staticWires_(std::move(staticWires)),
        initWire_(initWire) {
    // Pads the shorter wire lists with null, so that entry i of the names and entry i of the wires
    // describe the same method. A list longer than its names would lose its tail here without
    // notice.
    wires_.resize(methods_.size());
    staticWires_.resize(statics_.size());
  }
  const char* javaClassName() const override { return javaClass_.c_str(); }
  // The flag picks the table here and in methodWires alike. The position in the returned list is
  // the index that the Java constant carries, so the order must stay as the test gave it.
  std::vector<std::string_view> methodNames(bool statics) const override {
    return statics ? statics_ : methods_;
  }
  std::vector<const char*> methodWires(bool statics) const override {
    return statics ? staticWires_ : wires_;
  }
  const char* initWire() const override { return initWire_; }
  // From here to refMgr the overrides do nothing and hold no objects. Such a header suits the text
  // writer, but a command dispatched to it would leave its arguments unread in the stream.
  void create(uint32_t) override {}
  void put(uint32_t, const std::shared_ptr<void>&) override {}
  void remove(uint32_t) override {}
  uint32_t keyOf(const std::shared_ptr<void>&) const override { return 0; }
  void invoke(INativeHeader*, uint32_t, uint32_t, NativeStream&) override {}
  void callStatic(uint32_t, NativeStream&) override {}
  INativeRefMgr* refMgr() const override { return nullptr; }

 private:
  std::string javaClass_;
  std::vector<std::string_view> methods_;
  std::vector<std::string_view> statics_;
  std::vector<const char*> wires_;
  std::vector<const char*> staticWires_;
  const char* initWire_;
};

TEST(DispatchIndicesTest, EachClassOfThePackageGetsItsIndicesInTableOrder) {
  // Both tables hold a method called first. Each table is numbered from 0, so FIRST and
  // STATIC_FIRST are both 0 and the prefix alone tells them apart. No wires are given, hence the
  // expected interface has index constants and no writers.
  NamedMethods sample("bridgetest.indices.Sample", {"first", "second", "thirdOne"}, {"first"});
  NamedMethods empty("bridgetest.indices.Empty", {});
  // The package has to match as a whole: bridgetest.indices.below begins with the requested name
  // but is another package, so this class must leave no trace in the text.
  NamedMethods below("bridgetest.indices.below.Other", {"first"});
  INativeHeader* headers[] = {&sample, &empty, &below};
  std::string text = javaDispatchIndices("bridgetest.indices", headers);
  EXPECT_THAT(text, HasSubstr("package bridgetest.indices;\n"));
  EXPECT_THAT(text, HasSubstr("    public interface SampleMethods {\n"
                              "        int FIRST = 0;\n"
                              "        int SECOND = 1;\n"
                              "        int THIRD_ONE = 2;\n"
                              "        int STATIC_FIRST = 0;\n"
                              "    }\n"));
  // A class without methods still gets its interface, with an empty body.
  EXPECT_THAT(text, HasSubstr("    public interface EmptyMethods {\n    }\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Other")));

  // The real tables, as the build writes them for the Java classes.
  registerTestClasses();
  INativeHeader* testClasses[] = {CounterNatives::header(), WidgetNatives::header()};
  std::string written = javaDispatchIndices("quenvale.io.nativexfer.testclasses", testClasses);
  // The leading "int " anchors each name at its start: without it, NO_HANDLER = 1 could also be
  // found inside a longer constant such as STATIC_NO_HANDLER.
  for (const char* line : {"int ADD = 0;", "int TOTAL_OF = 7;", "int STATIC_MAKE = 1;",
                           "int NO_HANDLER = 1;", "int STATIC_NO_HANDLER = 0;"}) {
    EXPECT_THAT(written, HasSubstr(line));
  }
}

// A typed method's writer sends the command and each argument in the Java type of its wire kind,
// in order; its reader reads the one reply value.
TEST(DispatchIndicesTest, TypedMethodsGetAWriterAndAReplyReader) {
  // In the first wire T becomes String, K a KeyedObject, [4F a float array of exactly 4 elements
  // and *B a byte array of free length; the other letters are Java primitives. The second method
  // has a null wire, and the last argument is the wire of init, which stands outside both tables.
  NamedMethods sample("bridgetest.indices.Sample", {"setAll", "plain", "self"}, {"sum"},
                      {"(ZBSCIJFDTK[4F[16D*B)V", nullptr, "()O"}, {"(II)I"}, "(D[3D)V");
  INativeHeader* headers[] = {&sample};
  std::string text = javaDispatchIndices("bridgetest.indices", headers);
  EXPECT_THAT(text, HasSubstr("        int SET_ALL = 0;\n"
                              "        String SET_ALL_WIRE = \"(ZBSCIJFDTK[4F[16D*B)V\";\n"
                              "        int PLAIN = 1;\n"
                              "        int SELF = 2;\n"
                              "        String SELF_WIRE = \"()O\";\n"
                              "        int STATIC_SUM = 0;\n"
                              "        String STATIC_SUM_WIRE = \"(II)I\";\n"
                              "        String INIT_WIRE = \"(D[3D)V\";\n"));
  // Both length checks stand ahead of out.call, so a check that throws leaves no half-written
  // command in the buffer. a10 and a11 come from [4F and [16D, hence 4 and 16; a12 comes from *B
  // and has no length to check.
  EXPECT_THAT(
      text,
      HasSubstr("        static void setAll(CommandBuffer out, KeyedObject object, boolean a0, "
                "byte a1, short a2, char a3, int a4, long a5, float a6, double a7, "
                "String a8, KeyedObject a9, float[] a10, double[] a11, byte[] a12) {\n"
                "            CommandBuffer.checkLength(a10.length, 4);\n"
                "            CommandBuffer.checkLength(a11.length, 16);\n"
                "            out.call(Sample.class, object, SET_ALL);\n"
                "            out.putBool(a0);\n"
                "            out.putByte(a1);\n"
                "            out.putShort(a2);\n"
                "            out.putChar(a3);\n"
                "            out.putInt(a4);\n"
                "            out.putLong(a5);\n"
                "            out.putFloat(a6);\n"
                "            out.putDouble(a7);\n"
                "            out.putString(a8);\n"
                "            out.putKey(a9);\n"
                "            out.putFloats(a10, 4);\n"
                "            out.putDoubles(a11, 16);\n"
                "            out.putByteArray(a12);\n"
                "        }\n"));
  // A reply of V has nothing to read, so setAll gets no reader; plain, having no wire, gets no
  // writer either.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("readSetAll")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("void plain")));
  EXPECT_THAT(text, HasSubstr("        static ObjectRef readSelf(java.nio.ByteBuffer reply) {\n"
                              "            return ObjectRef.read(reply);\n"));
  // The Java method carries the static prefix too, sum becoming staticSum, and takes no
  // KeyedObject, since the command names a class and no object.
  EXPECT_THAT(text, HasSubstr("        static void staticSum(CommandBuffer out, int a0, int a1) {\n"
                              "            out.callStatic(Sample.class, STATIC_SUM);\n"));
  EXPECT_THAT(text, HasSubstr("        static int readStaticSum(java.nio.ByteBuffer reply) {\n"
                              "            return reply.getInt();\n"));
  // init has no index constant: its writer sends the separate init command, which names the object
  // alone, and then the arguments.
  EXPECT_THAT(
      text, HasSubstr("        static void init(CommandBuffer out, KeyedObject object, double a0, "
                      "double[] a1) {\n"
                      "            CommandBuffer.checkLength(a1.length, 3);\n"
                      "            out.init(object);\n"
                      "            out.putDouble(a0);\n"
                      "            out.putDoubles(a1, 3);\n"));
}

// Optional values are Java references, null when absent (an optional group: all its members or
// none); lists of arrays are written with their count; bytes that end themselves as they are.
TEST(DispatchIndicesTest, OptionalListAndSelfEndingArgumentsAreWrittenAsTheHandlerReadsThem) {
  // The first wire splits into an optional group of two 16-double arrays (a0, a1), an optional
  // 4-byte array (a2), an optional int (a3), a counted list of 4-double arrays (a4) and
  // self-ending bytes (a5).
  NamedMethods sample("bridgetest.indices.Sample", {"shapes", "matrix", "objects"}, {},
                      {"(?{[16D[16D}?[4B?I*[4D@)V", "()?[16D", "(I)*O"});
  INativeHeader* headers[] = {&sample};
  std::string text = javaDispatchIndices("bridgetest.indices", headers);
  // One presence flag covers the whole group, and it is taken from a0 alone. That is enough only
  // because checkAllOrNone has already run: with a0 null and a1 set, a1 would otherwise be dropped
  // silently. The length checks sit inside null tests, since an absent array has no length. a5
  // goes out with no count before it, which is why such bytes have to come last.
  EXPECT_THAT(
      text,
      HasSubstr(
          "        static void shapes(CommandBuffer out, KeyedObject object, double[] a0, "
          "double[] a1, byte[] a2, Integer a3, double[][] a4, byte[] a5) {\n"
          "            CommandBuffer.checkAllOrNone(a0, a1);\n"
          "            if (a0 != null) {\n"
          "                CommandBuffer.checkLength(a0.length, 16);\n"
          "                CommandBuffer.checkLength(a1.length, 16);\n"
          "            }\n"
          "            if (a2 != null) {\n"
          "                CommandBuffer.checkLength(a2.length, 4);\n"
          "            }\n"
          "            for (double[] value : a4) CommandBuffer.checkLength(value.length, 4);\n"
          "            out.call(Sample.class, object, SHAPES);\n"
          "            out.putBool(a0 != null);\n"
          "            if (a0 != null) {\n"
          "                out.putDoubles(a0, 16);\n"
          "                out.putDoubles(a1, 16);\n"
          "            }\n"
          "            out.putBool(a2 != null);\n"
          "            if (a2 != null) {\n"
          "                out.putBytes(a2, 4);\n"
          "            }\n"
          "            out.putBool(a3 != null);\n"
          "            if (a3 != null) {\n"
          "                out.putInt(a3);\n"
          "            }\n"
          "            out.putInt(a4.length);\n"
          "            for (double[] value : a4) {\n"
          "                out.putDoubles(value, 4);\n"
          "            }\n"
          "            out.putBytes(a5);\n"
          "        }\n"));
  // An optional reply starts with one flag byte, and the 16 doubles are read only when it is not
  // 0.
  EXPECT_THAT(text, HasSubstr("        static double[] readMatrix(java.nio.ByteBuffer reply) {\n"
                              "            return reply.get() != 0 ? CommandBuffer.readDoubles("
                              "reply, 16) : null;\n"));
  EXPECT_THAT(text,
              HasSubstr("        static ObjectRef[] readObjects(java.nio.ByteBuffer reply) {\n"
                        "            return ObjectRef.readArray(reply);\n"));
}

// The objects a command names, its own object and every object key among its arguments, alone, in
// a list, optional or in a group, are given as the objects themselves, which the command buffer
// keeps until the command has run; a key in a reply reads as a plain key.
TEST(DispatchIndicesTest, ObjectsACommandNamesAreGivenAsObjects) {
  // K appears here in each place it may take among the arguments: alone (a0), in a list (a1),
  // optional (a2) and in an optional group behind a double (a3, a4).
  NamedMethods sample("bridgetest.indices.Sample", {"link", "keyOf", "keysOf"}, {"find"},
                      {"(K*K?K?{DK})V", "()K", "()*K"}, {"(TK)?K"});
  INativeHeader* headers[] = {&sample};
  std::string text = javaDispatchIndices("bridgetest.indices", headers);
  EXPECT_THAT(text, HasSubstr("import quenvale.io.nativexfer.KeyedObject;\n"));
  EXPECT_THAT(text, HasSubstr("        static void link(CommandBuffer out, KeyedObject object, "
                              "KeyedObject a0, KeyedObject[] a1, KeyedObject a2, Double a3, "
                              "KeyedObject a4) {\n"
                              "            CommandBuffer.checkAllOrNone(a3, a4);\n"
                              "            out.call(Sample.class, object, LINK);\n"
                              "            out.putKey(a0);\n"
                              "            out.putKeys(a1);\n"
                              "            out.putBool(a2 != null);\n"
                              "            if (a2 != null) {\n"
                              "                out.putKey(a2);\n"
                              "            }\n"
                              "            out.putBool(a3 != null);\n"
                              "            if (a3 != null) {\n"
                              "                out.putDouble(a3);\n"
                              "                out.putKey(a4);\n"
                              "            }\n"
                              "        }\n"));
  // The same letter K that is a KeyedObject as an argument is a plain int in a reply; a list of
  // them reads as int[], and an optional one as Integer, so that null can stand for absence.
  EXPECT_THAT(text, HasSubstr("        static int readKeyOf(java.nio.ByteBuffer reply) {\n"
                              "            return reply.getInt();\n"));
  EXPECT_THAT(text, HasSubstr("        static int[] readKeysOf(java.nio.ByteBuffer reply) {\n"
                              "            return CommandBuffer.readIntArray(reply);\n"));
  EXPECT_THAT(text,
              HasSubstr("        static void staticFind(CommandBuffer out, String a0, KeyedObject "
                        "a1) {\n"
                        "            out.callStatic(Sample.class, STATIC_FIND);\n"
                        "            out.putString(a0);\n"
                        "            out.putKey(a1);\n"
                        "        }\n"
                        "        /** Reads the reply of staticFind. */\n"
                        "        static Integer readStaticFind(java.nio.ByteBuffer reply) {\n"
                        "            return reply.get() != 0 ? reply.getInt() : null;\n"));
}

// A keyed argument gives one writer per row, which writes the row's id constant and takes the
// row's value; a keyed reply gives each row's writer the reader of that row's value.
TEST(DispatchIndicesTest, KeyedMethodsGetAWriterAndReaderPerRow) {
  // A keyed part lists the type of the id, the prefix of the constants and then rows of name, id
  // and value type. NAME=5: has no value, SIZE=7:D one double, PAIR=-9:{FF} two floats. For get,
  // the argument rows carry ids only and the reply repeats the same names and ids with the value
  // types.
  NamedMethods sample(
      "bridgetest.indices.Sample", {"set", "get"}, {},
      {"(D<I|THING_|NAME=5:|SIZE=7:D|PAIR=-9:{FF}>)V",
       "(<I|THING_|NAME=5:|SIZE=7:|PAIR=-9:>)<I|THING_|NAME=5:|SIZE=7:D|PAIR=-9:{FF}>"});
  INativeHeader* headers[] = {&sample};
  std::string text = javaDispatchIndices("bridgetest.indices", headers);
  // The constants come sorted by name, not in row order or by id: PAIR with -9 stands between NAME
  // with 5 and SIZE with 7. An id may be negative.
  EXPECT_THAT(text, HasSubstr("        int THING_NAME = 5;\n"
                              "        int THING_PAIR = -9;\n"
                              "        int THING_SIZE = 7;\n"));
  // The writer's name is the method followed by the row, set and NAME giving setName. The row's id
  // is written after the plain argument a0, where the keyed part stands in the wire, and no value
  // follows because NAME has none.
  EXPECT_THAT(text,
              HasSubstr("        static void setName(CommandBuffer out, KeyedObject object, double "
                        "a0) {\n"
                        "            out.call(Sample.class, object, SET);\n"
                        "            out.putDouble(a0);\n"
                        "            out.putInt(THING_NAME);\n"
                        "        }\n"));
  // The group's two floats become two parameters. Unlike an optional group they get no presence
  // flag, as the id already tells which values follow.
  EXPECT_THAT(text,
              HasSubstr("        static void setPair(CommandBuffer out, KeyedObject object, double "
                        "a0, float a1, float a2) {\n"
                        "            out.call(Sample.class, object, SET);\n"
                        "            out.putDouble(a0);\n"
                        "            out.putInt(THING_PAIR);\n"
                        "            out.putFloat(a1);\n"
                        "            out.putFloat(a2);\n"));
  EXPECT_THAT(text,
              HasSubstr("        static void getSize(CommandBuffer out, KeyedObject object) {\n"
                        "            out.call(Sample.class, object, GET);\n"
                        "            out.putInt(THING_SIZE);\n"
                        "        }\n"
                        "        /** Reads the reply of getSize. */\n"
                        "        static double readGetSize(java.nio.ByteBuffer reply) {\n"
                        "            return reply.getDouble();\n"));
  // A reader exists only for a row with a single reply value: NAME has none and PAIR has two, so
  // neither gets one. set replies V, so its rows have no reader at all.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("readGetName")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("readGetPair")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("readSet")));
}

// Each signature breaks one rule of the notation: unbalanced brackets, unknown letters, a fixed
// length of 0 or none, O or V as an argument, an empty group, @ ahead of another argument or as a
// reply. The keyed ones cover a reply whose names or ids differ from the argument's, a keyed reply
// without a keyed argument, an id type of J, two keyed arguments, and a row lacking its name or
// id.
TEST(DispatchIndicesTest, WireSignaturesThatCannotBeReadAreRefused) {
  for (const char* wire : {"I)V",
                           "(I",
                           "(Q)V",
                           "([0D)V",
                           "([3T)V",
                           "(*F)V",
                           "(O)V",
                           "(I)VV",
                           "(*D)V",
                           "(V)V",
                           "([D)V",
                           "(?O)V",
                           "(?V)V",
                           "({})V",
                           "({IO})V",
                           "(*O)V",
                           "(@I)V",
                           "()@",
                           "(?)V",
                           "(<I|P|A=1:>)<I|P|B=1:I>",
                           "(<I|P|A=1:>)<I|P|A=2:I>",
                           "()<I|P|A=1:I>",
                           "(<J|P|A=1:>)V",
                           "(<I|P|A=1:I)V",
                           "(<I|P|A=1:><I|P|B=2:>)V",
                           "(<I|P|A=:I>)V",
                           "(<I|P|=1:I>)V",
                           "(<I|P|A=1:O>)V"}) {
    NamedMethods header("bridgetest.indices.Sample", {"method"}, {}, {wire});
    INativeHeader* headers[] = {&header};
    try {
      javaDispatchIndices("bridgetest.indices", headers);
      // Reached only when the signature was accepted. ADD_FAILURE records the failure and lets the
      // loop go on, so one run reports every wire that slips through.
      ADD_FAILURE() << wire;
    } catch (const std::invalid_argument& refused) {
      EXPECT_THAT(refused.what(), HasSubstr("cannot be read")) << wire;
    }
  }
  // A typed method claims two constants: get gives GET and, for its signature, GET_WIRE. The index
  // constant of getWire is GET_WIRE as well, so the pair must be refused although the method names
  // differ.
  NamedMethods clash("bridgetest.indices.Sample", {"get", "getWire"}, {}, {"()I", nullptr});
  INativeHeader* headers[] = {&clash};
  EXPECT_THROW(javaDispatchIndices("bridgetest.indices", headers), std::invalid_argument);
}

// Clashes are judged on the finished constants, not on the method names: totalOf and total_of both
// give TOTAL_OF, and an instance method staticSum meets the static method sum at STATIC_SUM. The
// same name twice in one table is refused for the same reason. A name that is empty, starts with a
// digit or holds a space is refused as no Java identifier.
TEST(DispatchIndicesTest, NamesThatGiveNoConstantOrOneTwiceAreRefused) {
  struct Case {
    std::vector<std::string_view> methods;
    std::vector<std::string_view> statics;
    const char* error;
  } cases[] = {
      {{"totalOf", "total_of"},
       {},
       "Two methods of bridgetest.indices.Sample give the index "
       "constant TOTAL_OF"},
      {{"staticSum"}, {"sum"}, "give the index constant STATIC_SUM"},
      {{"get", "get"}, {}, "give the index constant GET"},
      {{"2nd"}, {}, "is named \"2nd\", which is no Java identifier"},
      {{""}, {}, "is named \"\""},
      {{}, {"with space"}, "is named \"with space\""},
  };
  for (const Case& c : cases) {
    // No wires are passed, so the refusal can come only from the names.
    NamedMethods header("bridgetest.indices.Sample", c.methods, c.statics);
    INativeHeader* headers[] = {&header};
    try {
      javaDispatchIndices("bridgetest.indices", headers);
      ADD_FAILURE() << c.error;
    } catch (const std::invalid_argument& refused) {
      // The expected text is a fragment of the message, so a case may leave out the class name;
      // the first case spells it out and so checks that the message tells which class is at fault.
      EXPECT_THAT(refused.what(), HasSubstr(c.error));
    }
  }
}

}  // namespace
}  // namespace bridgetest
