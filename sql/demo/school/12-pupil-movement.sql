/* Pupil movement on the demo school: the pupil's bar gains "Вернуть" and
   "Отменить последнее движение" beside "Перевести" and "Выбытие" (each
   enabled by the pupil's place in the tree), the school's bar "Верификатор
   движения"; every class is a target of a transfer, an admission to a level
   and a move to the next level. The pupils of the first classes arrived on
   the first day of the school year the demo is set up in (DEMO_SCHOOL_YEAR),
   the others a year before; "Голубев", who came to "5А" a year before,
   moved to "7А" on the school year's first day (a cancel puts him back). Every class stands in a class group, so that a pupil of any class
   may be transferred, leave, and have his last movement cancelled. A
   departure puts the pupil into the school's folder "Выбывшие", or into
   "Выпуск" when he finished school ("Окончил(а)"), where "Вернуть" brings
   him back into a class and a cancel puts him back into the class he left;
   "Кузнецова" left "5Б" and "Тарасов" finished "9В" in the year before.
   Every movement the stand-ins record, these and the ones a user makes, is
   also a movement record under the pupil (type 76, the grid of the pupil's
   tab "Движение"), as the admission dialog writes one: its kind, date and
   order, and the class it went to (the class left, for a departure); a
   cancelled movement's record goes. The verifier finds a few faults. */

INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 122, 'ru', NULL, 'Окончил(а)', 'Окончил(а) образовательное учреждение', NULL, 6,
          0, 0, 0);
UPDATE LISTVALS SET VAL_LONG = 'Приём обучающегося, ранее выбывшего из образовательного учреждения'
  WHERE LISTVAL_ID = 806;
UPDATE LISTVALS SET VAL_LONG = 'Перевод на следующий уровень образования: класс можно не указывать'
  WHERE LISTVAL_ID = 812;
COMMIT;

/* The buttons. */
EXECUTE PROCEDURE DEMO_BUTTON(10, 3201, 'Вернуть', 2, 'PUPIL_RETURN', 'TSR3_PUPIL_RETURN');
EXECUTE PROCEDURE DEMO_BUTTON(10, 3201, 'Отменить последнее движение', 1, 'PUPIL_MOVJOR', 'TSR3_PUPIL_MOVEMENT');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор движения', 1, NULL, 'VERIFY_MOVEMENT');

SET TERM ^ ;

/* The targets: every class that holds no class, in the order of their names. */
EXECUTE BLOCK
AS
DECLARE C BIGINT;
DECLARE T VARCHAR(1000);
DECLARE N INTEGER = 0;
BEGIN
  FOR SELECT O.OBJ_ID, FX_CAPTION(O.OBJ_ID, 0) FROM OBJECTS O
      WHERE O.TYPE_ID = 8
        AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = O.OBJ_ID AND L.DATE_DEL IS NULL)
        AND NOT EXISTS (SELECT 1 FROM LINKS L JOIN OBJECTS K ON K.OBJ_ID = L.OBJ_ID
                        WHERE L.PARENT_ID = O.OBJ_ID AND L.DATE_DEL IS NULL AND K.TYPE_ID = 8)
      ORDER BY 2
      INTO :C, :T
  DO
  BEGIN
    N = N + 1;
    INSERT INTO FX_MOVEMENT_TARGET (PROC, KEY_PUPIL_ID, OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER)
      VALUES ('TESSERAN_TRANSFER_STAGE_LIST', NULL, :C, :T, NULL, :N);
    INSERT INTO FX_MOVEMENT_TARGET (PROC, KEY_PUPIL_ID, OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER)
      VALUES ('TESSERAN_ENTERING_CLASS_LIST', NULL, :C, :T, NULL, :N);
    INSERT INTO FX_MOVEMENT_TARGET (PROC, KEY_PUPIL_ID, OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER)
      VALUES ('TESSERAN_EDUCATION_FLEVELS_LIST', NULL, :C, :T, NULL, :N);
  END
END^

/* The targets a dialog offers a pupil: never the class he stands in. */
ALTER PROCEDURE FX_MOVEMENT_TARGETS (A_PROC VARCHAR(63), A_PUPIL_ID BIGINT)
RETURNS (OBJ_ID BIGINT, OBJ_CAPTION VARCHAR(255), PARENT_ID BIGINT, SORT_ORDER INTEGER)
AS
DECLARE C BIGINT;
BEGIN
  SELECT CLASS_ID FROM FX_PUPIL_CLASS(:A_PUPIL_ID) INTO :C;
  FOR SELECT OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER FROM FX_MOVEMENT_TARGET
      WHERE PROC = :A_PROC AND (KEY_PUPIL_ID IS NULL OR KEY_PUPIL_ID = :A_PUPIL_ID)
        AND OBJ_ID IS DISTINCT FROM :C
      INTO :OBJ_ID, :OBJ_CAPTION, :PARENT_ID, :SORT_ORDER
  DO
    SUSPEND;
END^

/* Which movement record stands for which movement. */
CREATE TABLE DEMO_MOVEMENT_RECORD (
  MOVEMENT_ID BIGINT NOT NULL PRIMARY KEY,
  RECORD_ID   BIGINT NOT NULL
)^

/* The movement record under the pupil, with the class's kind, name, link
   and kind of group. */
CREATE PROCEDURE DEMO_RECORD_MOVEMENT (A_MOVEMENT_ID BIGINT, A_PUPIL_ID BIGINT, A_ACTION_DATE DATE,
                                       A_ACTION_TYPE BIGINT, A_CLASS_ID BIGINT, A_ORDER_NUMBER VARCHAR(50),
                                       A_ORDER_DATE DATE)
AS
DECLARE R BIGINT;
DECLARE L BIGINT;
DECLARE K BIGINT;
BEGIN
  SELECT OBJ_ID, LINK_ID FROM FX_NEW_OBJECT(:A_PUPIL_ID, 76, 10, 0, :A_ACTION_DATE, NULL, NULL) INTO :R, :L;
  EXECUTE PROCEDURE FX_SET_VALUE(432, :R, :A_ACTION_TYPE, 10);
  IF (A_ACTION_DATE IS NOT NULL) THEN
    EXECUTE PROCEDURE FX_SET_VALUE(433, :R, FX_DATE_TEXT(:A_ACTION_DATE), 10);
  IF (A_ORDER_NUMBER IS NOT NULL) THEN
    EXECUTE PROCEDURE FX_SET_VALUE(434, :R, :A_ORDER_NUMBER, 10);
  IF (A_ORDER_DATE IS NOT NULL) THEN
    EXECUTE PROCEDURE FX_SET_VALUE(435, :R, FX_DATE_TEXT(:A_ORDER_DATE), 10);
  IF (A_CLASS_ID IS NOT NULL) THEN
  BEGIN
    K = NULL;
    SELECT I FROM FX_VALUE(:A_CLASS_ID, 49, 0, 0) INTO :K;
    IF (K IS NOT NULL) THEN
      EXECUTE PROCEDURE FX_SET_VALUE(436, :R, :K, 10);
    EXECUTE PROCEDURE FX_SET_VALUE(437, :R, FX_CAPTION(:A_CLASS_ID, 0), 10);
    EXECUTE PROCEDURE FX_SET_VALUE(438, :R, :A_CLASS_ID, 10);
    K = NULL;
    SELECT I FROM FX_VALUE(:A_CLASS_ID, 592, 0, 0) INTO :K;
    IF (K IS NOT NULL) THEN
      EXECUTE PROCEDURE FX_SET_VALUE(1350, :R, :K, 10);
  END
  INSERT INTO DEMO_MOVEMENT_RECORD (MOVEMENT_ID, RECORD_ID) VALUES (:A_MOVEMENT_ID, :R);
END^

/* Every movement is recorded; the admission to a level, which names no kind
   (a pupil of a class standing right under a stage, moved by "Перевести"),
   is recorded as a move into another class. */
CREATE TRIGGER DEMO_MOVEMENT_RECORDED FOR FX_PUPIL_MOVEMENT AFTER INSERT
AS
BEGIN
  EXECUTE PROCEDURE DEMO_RECORD_MOVEMENT(NEW.MOVEMENT_ID, NEW.PUPIL_ID, NEW.ACTION_DATE,
                                         COALESCE(NEW.ACTION_TYPE, 807),
                                         COALESCE(NEW.TO_CLASS_ID, NEW.FROM_CLASS_ID), NEW.ORDER_NUMBER,
                                         NEW.ORDER_DATE);
END^

CREATE TRIGGER DEMO_MOVEMENT_CANCELLED FOR FX_PUPIL_MOVEMENT AFTER DELETE
AS
DECLARE R BIGINT;
BEGIN
  SELECT RECORD_ID FROM DEMO_MOVEMENT_RECORD WHERE MOVEMENT_ID = OLD.MOVEMENT_ID INTO :R;
  IF (R IS NOT NULL) THEN
  BEGIN
    UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP WHERE OBJ_ID = :R AND DATE_DEL IS NULL;
    DELETE FROM DEMO_MOVEMENT_RECORD WHERE MOVEMENT_ID = OLD.MOVEMENT_ID;
  END
END^

/* The school's folder a departure of that kind puts the pupil into:
   "Выпуск" for "Окончил(а)", "Выбывшие" for any other. */
CREATE PROCEDURE DEMO_LEFT_FOLDER (A_ACTION_TYPE BIGINT)
RETURNS (OBJ_ID BIGINT)
AS
DECLARE T BIGINT = 81;
BEGIN
  IF (EXISTS (SELECT 1 FROM LISTVALS WHERE LISTVAL_ID = :A_ACTION_TYPE AND LIST_ID = 122 AND VAL = 'Окончил(а)')) THEN
    T = 82;
  OBJ_ID = NULL;
  SELECT FIRST 1 O.OBJ_ID FROM OBJECTS O
    WHERE O.TYPE_ID = :T AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = O.OBJ_ID AND L.DATE_DEL IS NULL)
    ORDER BY O.OBJ_ID INTO :OBJ_ID;
END^

/* Where a departed pupil went, as the departure dialog sent it: the
   movement journal's departures show it. */
CREATE TABLE DEMO_DEPARTURE (
  MOVEMENT_ID      BIGINT NOT NULL PRIMARY KEY,
  LEAVE_FOR        BIGINT,
  LEAVE_TO         BIGINT,
  LEAVE_TO_OU_TYPE BIGINT,
  LEAVE_TO_OU_NAME VARCHAR(255),
  LEAVE_TO_DISTR   BIGINT
)^

/* A departure is recorded from the class the pupil leaves, with where he
   went, and puts him into the school's folder of its kind (none there: he
   leaves the tree). */
ALTER PROCEDURE TESSERAN_EDUCATION_LEAVE (A_PUPIL_ID BIGINT, A_ACTION_DATE DATE, A_ACTION_TYPE BIGINT,
                                         A_ORDER_NUMBER VARCHAR(50), A_ORDER_DATE DATE, A_LEAVE_FOR BIGINT,
                                         A_HAVE_DOC BIGINT, A_LEAVE_TO BIGINT, A_LEAVE_TO_OU_TYPE BIGINT,
                                         A_LEAVE_TO_OU_NAME VARCHAR(255), A_LEAVE_TO_DISTR BIGINT,
                                         A_LEAVE_TO_CLASS BIGINT, A_USER_ID BIGINT)
AS
DECLARE L BIGINT;
DECLARE C BIGINT;
DECLARE F BIGINT;
DECLARE M BIGINT;
BEGIN
  IF (FX_ENTER('TESSERAN_EDUCATION_LEAVE', FX_ARG('PUPIL_ID', :A_PUPIL_ID) || FX_ARG('ACTION_DATE', :A_ACTION_DATE)
      || FX_ARG('ACTION_TYPE', :A_ACTION_TYPE) || FX_ARG('ORDER_NUMBER', :A_ORDER_NUMBER)
      || FX_ARG('ORDER_DATE', :A_ORDER_DATE) || FX_ARG('LEAVE_FOR', :A_LEAVE_FOR)
      || FX_ARG('HAVE_DOC', :A_HAVE_DOC) || FX_ARG('LEAVE_TO', :A_LEAVE_TO)
      || FX_ARG('LEAVE_TO_OU_TYPE', :A_LEAVE_TO_OU_TYPE) || FX_ARG('LEAVE_TO_OU_NAME', :A_LEAVE_TO_OU_NAME)
      || FX_ARG('LEAVE_TO_DISTR', :A_LEAVE_TO_DISTR) || FX_ARG('LEAVE_TO_CLASS', :A_LEAVE_TO_CLASS)
      || FX_ARG('USER_ID', :A_USER_ID)) = 1) THEN EXIT;
  SELECT LINK_ID, CLASS_ID FROM FX_PUPIL_CLASS(:A_PUPIL_ID) INTO :L, :C;
  EXECUTE PROCEDURE DEMO_LEFT_FOLDER(:A_ACTION_TYPE) RETURNING_VALUES :F;
  M = NEXT VALUE FOR FX_ID_GEN;
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (:M, :A_PUPIL_ID, :A_ACTION_DATE, :A_ACTION_TYPE, :C, NULL, :A_ORDER_NUMBER, :A_ORDER_DATE);
  INSERT INTO DEMO_DEPARTURE (MOVEMENT_ID, LEAVE_FOR, LEAVE_TO, LEAVE_TO_OU_TYPE, LEAVE_TO_OU_NAME, LEAVE_TO_DISTR)
    VALUES (:M, :A_LEAVE_FOR, :A_LEAVE_TO, :A_LEAVE_TO_OU_TYPE, NULLIF(:A_LEAVE_TO_OU_NAME, ''), :A_LEAVE_TO_DISTR);
  IF (L IS NULL) THEN
    EXIT;
  IF (F IS NULL) THEN
    UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP, USER_ID = :A_USER_ID WHERE LINK_ID = :L;
  ELSE
    UPDATE LINKS SET PARENT_ID = :F, USER_ID = :A_USER_ID WHERE LINK_ID = :L;
END^

/* Every pupil's arrival: the pupils of the first classes came on the first
   day of the school year the demo is set up in, the others on that day a
   year before, so that on the school year's first day the journal lists
   that day's arrivals and a pupil of an older class may already move;
   Голубев came to 5А a year before and moved to 7А on the school year's
   first day. */
EXECUTE BLOCK
AS
DECLARE P BIGINT;
DECLARE C BIGINT;
DECLARE G BIGINT;
DECLARE FROM_CLASS BIGINT;
DECLARE D DATE;
DECLARE A DATE;
DECLARE CLASS_NAME VARCHAR(255);
BEGIN
  D = DEMO_SCHOOL_YEAR();
  EXECUTE PROCEDURE DEMO_FIND(55, 'Голубев') RETURNING_VALUES :G;
  EXECUTE PROCEDURE DEMO_FIND(48, '7А') RETURNING_VALUES :C;
  EXECUTE PROCEDURE DEMO_FIND(48, '5А') RETURNING_VALUES :FROM_CLASS;
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :G, DATEADD(-1 YEAR TO :D), 806, NULL, :FROM_CLASS, '104-у',
            DATEADD(-3 DAY TO DATEADD(-1 YEAR TO :D)));
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :G, :D, 807, :FROM_CLASS, :C, '97-у', DATEADD(-3 DAY TO :D));
  FOR SELECT L.OBJ_ID, L.PARENT_ID, FX_CAPTION(L.PARENT_ID, 0) FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID
      WHERE O.TYPE_ID = 10 AND L.DATE_DEL IS NULL AND L.OBJ_ID <> :G
      INTO :P, :C, :CLASS_NAME
  DO
  BEGIN
    A = IIF(CLASS_NAME STARTING WITH '1', D, DATEADD(-1 YEAR TO D));
    INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                   ORDER_NUMBER, ORDER_DATE)
      VALUES (NEXT VALUE FOR FX_ID_GEN, :P, :A, 806, NULL, :C, IIF(:A = :D, '112-у', '104-у'), DATEADD(-3 DAY TO :A));
  END
  EXECUTE PROCEDURE DEMO_FIND(55, 'Баранова') RETURNING_VALUES :P;
  INSERT INTO FX_PUPIL_OUT_IN (PUPIL_ID, IS_OUT_IN) VALUES (:P, 1);
END^

/* Two pupils who left in the year before the demo's: "Кузнецова" came to
   "5Б" and left it for another school on 1 February, "Тарасов" came to "9В"
   and finished school on 23 June; each stands in the folder of his
   departure. */
EXECUTE BLOCK
AS
DECLARE P BIGINT;
DECLARE C BIGINT;
DECLARE F BIGINT;
DECLARE K BIGINT;
DECLARE D DATE;
BEGIN
  D = DATEADD(-1 YEAR TO DEMO_SCHOOL_YEAR());
  EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Кузнецова', 'Алина', 'Викторовна', '09.04.2014', 'Ж');
  EXECUTE PROCEDURE DEMO_FIND(55, 'Кузнецова') RETURNING_VALUES :P;
  EXECUTE PROCEDURE DEMO_FIND(48, '5Б') RETURNING_VALUES :C;
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :P, :D, 806, NULL, :C, '101-у', DATEADD(-3 DAY TO :D));
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :P, DATEADD(5 MONTH TO :D), 811, :C, NULL, '12-в',
            DATEADD(-2 DAY TO DATEADD(5 MONTH TO :D)));
  EXECUTE PROCEDURE DEMO_LEFT_FOLDER(811) RETURNING_VALUES :F;
  UPDATE LINKS SET PARENT_ID = :F WHERE OBJ_ID = :P AND DATE_DEL IS NULL;

  EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Тарасов', 'Никита', 'Олегович', '17.09.2008', 'М');
  EXECUTE PROCEDURE DEMO_FIND(55, 'Тарасов') RETURNING_VALUES :P;
  EXECUTE PROCEDURE DEMO_FIND(48, '9В') RETURNING_VALUES :C;
  EXECUTE PROCEDURE DEMO_LISTVAL(122, 'Окончил(а)') RETURNING_VALUES :K;
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :P, :D, 806, NULL, :C, '101-у', DATEADD(-3 DAY TO :D));
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID,
                                 ORDER_NUMBER, ORDER_DATE)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :P, DATEADD(-70 DAY TO DEMO_SCHOOL_YEAR()), :K, :C, NULL, '58-о',
            DATEADD(-72 DAY TO DEMO_SCHOOL_YEAR()));
  EXECUTE PROCEDURE DEMO_LEFT_FOLDER(:K) RETURNING_VALUES :F;
  UPDATE LINKS SET PARENT_ID = :F WHERE OBJ_ID = :P AND DATE_DEL IS NULL;
END^

/* A finding of the movement verifier for the pupil with that surname (none:
   a finding without a pupil), found by the check. */
CREATE PROCEDURE DEMO_MOVEMENT_FINDING (A_CHECK INTEGER, A_SURNAME VARCHAR(100), A_LOCATION VARCHAR(255),
                                        A_ERROR VARCHAR(1000))
AS
DECLARE P BIGINT = 0;
DECLARE L BIGINT = NULL;
DECLARE T VARCHAR(1000) = NULL;
BEGIN
  IF (A_SURNAME IS NOT NULL) THEN
  BEGIN
    EXECUTE PROCEDURE DEMO_FIND(55, :A_SURNAME) RETURNING_VALUES :P;
    SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = :P AND DATE_DEL IS NULL INTO :L;
    T = FX_CAPTION(P, 0);
  END
  INSERT INTO FX_VERIFY_MOVEMENT (KEY_OBJ_ID, CHECK_NO, LOCATION, PUPIL, ERROR, SCHOOLAR_ID, LINK_ID)
    VALUES (NULL, :A_CHECK, :A_LOCATION, :T, :A_ERROR, :P, :L);
END^

SET TERM ; ^
COMMIT;

EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(1, 'Соколова', '5А', 'Пустое поле «Принят(а) из»');
EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(9, 'Голубев', '7А', 'Запись о прибытии не первая по дате');
EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(12, 'Баранова', '7А', 'Две записи движения оформлены одним числом');
EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(13, NULL, 'Выбывшие', 'Учебный коллектив не соответствует текущему');
COMMIT;
